// The value type every calculation works in: empty, a number or a text,
// with the conversion, comparison, joining and formatting rules the
// calculations rely on. Locale-independent: the full stop is always the
// decimal point and the comma always the digit-grouping mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Text-to-number conversion: blanks around the text are ignored; what is
// left must be a whole number ([sign] digits with grouping commas before the
// point, at most one point, [exponent]). Fails (nullopt) on anything else,
// and on a value beyond the range of a double. Never returns NaN or inf.
std::optional<double> parseNumber(std::string_view text);

// Leading-number reading: drops blanks, tabs and line feeds everywhere, then
// reads as much of a number as the text starts with (exponent E or D, either
// case). Never fails: no digit gives 0. A value beyond the range of a double
// saturates to the largest finite double of that sign, so the result is
// always finite.
double leadingNumber(std::string_view text);

// Number forms. Each takes the number to 15 significant digits first.
// For a non-finite argument each returns the empty text; callers refuse
// such numbers before they reach a box.
std::string generalForm(double value);   // 0.125, 1E-05, 1.23456789012346E+15
std::string fixedForm(double value);     // "Fixed": 0.13, -0.50, 1234567.00
std::string groupedForm(double value);   // "0,000": 0,001, 12,346, 1,234,567

// Half-to-even whole number: 0.5 -> 0, 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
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

    // Exact, case- and blank-sensitive comparison with a text constant.
    bool equalsText(std::string_view constant) const;

private:
    Kind m_kind = Kind::Empty;
    double m_number = 0.0;
    std::string m_text;
};

} // namespace tw
