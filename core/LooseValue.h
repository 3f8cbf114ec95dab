// The value type every calculation works in: empty, a number or a text,
// with the conversion, comparison, joining and formatting rules the
// calculations rely on. Locale-independent: the full stop is always the
// decimal point and the comma always the digit-grouping mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Text-to-number conversion: blanks (spaces only, not tabs or line feeds)
// around the text are ignored; what is left must be a whole number: [+|-],
// digits among which commas stand only before the point and are skipped
// wherever they are (",5" and "1,,2" read 5 and 12), at most one point, an
// optional exponent E or e with optional sign and at least one digit, and at
// least one mantissa digit. The result is the nearest double ("-0" gives
// -0.0; a value too small for a double gives 0 of its sign). Fails (nullopt)
// on anything else and on a value beyond the range of a double ("1e400").
// Never returns NaN or inf; no currency, parentheses, trailing sign, hex,
// "NaN"/"inf" or non-ASCII digits.
std::optional<double> parseNumber(std::string_view text);

// Leading-number reading: drops blanks, tabs and line feeds everywhere, then
// reads as much of a number as the text starts with: [+|-] digits [. digits]
// [exponent E or D, either case, [+|-] digits]. A marker without a digit
// after it ends the reading before the marker ("12e+" is 12); a comma or any
// other character ends it too ("1,500" is 1). Never fails: no digit gives 0.
// A value beyond the range of a double saturates to the largest finite
// double of that sign, one too small gives 0, so the result is always finite.
double leadingNumber(std::string_view text);

// Number forms. Each takes the number to 15 significant digits first; the
// patterns then round to the digits they show, halves away from zero. No
// form shows a minus sign on a zero: -0.0 is "0", -0.004 is "0.00" and -0.4
// is "0,000". For a non-finite argument each returns the empty text; callers
// refuse such numbers before they reach a box.
std::string generalForm(double value);   // 0.125, 1E-05, 1.23456789012346E+15
std::string fixedForm(double value);     // "Fixed": 0.13, -0.50, 1234567.00
std::string groupedForm(double value);   // "0,000": 0,001, 12,346, 1,234,567

// The number fixedForm(value) shows, as the double nearest to it: 0.125
// gives 0.13, -0.004 gives 0; infinity of its sign for a figure beyond the
// largest double (one within 15 digits of it). NaN for a non-finite
// argument.
double fixedValue(double value);

// Half-to-even whole number of the exact double: 0.5 -> 0, 2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2. NaN and infinities come back unchanged.
double roundHalfEven(double value);

class LooseValue {
public:
    enum class Kind { Empty, Number, Text };

    LooseValue() = default;
    static LooseValue number(double value);
    static LooseValue text(std::string value);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }

    // As an operand of arithmetic or of a comparison with a number:
    // empty counts as 0, a number as itself, a text by parseNumber.
    std::optional<double> toNumber() const;

    // As a piece of a joined text or in a comparison with a text constant:
    // empty is "", a number its general form, a text itself.
    std::string toText() const;

    // Exact, case- and blank-sensitive comparison with a text constant. A
    // number that is not finite equals no text at all.
    bool equalsText(std::string_view constant) const;

private:
    Kind m_kind = Kind::Empty;
    double m_number = 0.0;
    std::string m_text;
};

} // namespace tw
