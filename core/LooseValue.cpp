#include "LooseValue.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

// Every conversion here goes through std::from_chars / std::to_chars, which
// ignore the C locale: the program runs under QApplication, which sets the
// user's locale, and strtod/printf would then read "7.4" as 7 in a
// comma-decimal locale.

namespace tw {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Both readings hand from_chars one form: [-]digits[.digits][(e|E)[+|-]digits]
// with at least one mantissa digit. A text already in that form is read in
// place; otherwise what the reading accepted is copied once, without the
// grouping commas or dropped blanks. Either way the work is linear in the
// length of the text.

enum class Range { Inside, Overflow, Underflow };

struct Converted {
    double value = 0.0;
    Range range = Range::Inside;
};

// Whether a normalized number is at least 10 in magnitude, judged from its
// digits and exponent alone (saturating far beyond any double). Asked only
// when from_chars has said the value is out of range, to tell too large
// from too small.
bool exceedsOne(std::string_view normalized)
{
    constexpr std::int64_t kCap = std::int64_t{1} << 50;
    const char *p = normalized.data();
    const char *end = p + normalized.size();
    if (p < end && *p == '-')
        ++p;
    while (p < end && *p == '0')
        ++p;
    std::int64_t lead = 0; // decimal exponent of the first nonzero digit
    const char *firstSignificant = p;
    while (p < end && isDigit(*p))
        ++p;
    if (p > firstSignificant) {
        lead = std::min<std::int64_t>(p - firstSignificant, kCap) - 1;
    } else if (p < end && *p == '.') {
        const char *zeros = ++p;
        while (p < end && *p == '0')
            ++p;
        lead = -std::min<std::int64_t>(p - zeros, kCap) - 1;
    }
    while (p < end && *p != 'e' && *p != 'E')
        ++p;
    std::int64_t exponent = 0;
    if (p < end) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end && isDigit(*p); ++p) {
            if (exponent < kCap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent > 0;
}

Converted convert(std::string_view normalized)
{
    Converted out;
    const char *first = normalized.data();
    const char *last = first + normalized.size();
    const auto [ptr, ec] = std::from_chars(first, last, out.value, std::chars_format::general);
    const bool negative = !normalized.empty() && normalized.front() == '-';
    if (ec == std::errc::result_out_of_range) {
        // libstdc++ reports a result that underflows to zero the same way as
        // one too large for a double; subnormal results come back normally.
        if (exceedsOne(normalized)) {
            out.range = Range::Overflow;
            out.value = negative ? -DBL_MAX : DBL_MAX;
        } else {
            out.range = Range::Underflow;
            out.value = negative ? -0.0 : 0.0;
        }
    } else if (ec != std::errc() || ptr != last || !std::isfinite(out.value)) {
        // Cannot happen for the texts the readings build; treat as nothing.
        out.value = 0.0;
    }
    return out;
}

const char *skipDigits(const char *p, const char *end)
{
    while (p < end && isDigit(*p))
        ++p;
    return p;
}

} // namespace

std::optional<double> parseNumber(std::string_view text)
{
    // Blanks are spaces only; a tab or line feed is not a blank here.
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    const char *p = begin;
    const bool plus = p < end && *p == '+';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *intBegin = p;
    bool anyDigit = false;
    bool commas = false;
    // Grouping commas are skipped wherever they stand before the point,
    // so ",5", "5," and "1,,2" read as 5, 5 and 12.
    for (; p < end && (isDigit(*p) || *p == ','); ++p) {
        if (*p == ',')
            commas = true;
        else
            anyDigit = true;
    }
    const char *intEnd = p;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        p = skipDigits(p, end);
        anyDigit = anyDigit || p > fraction;
    }
    if (!anyDigit)
        return std::nullopt;
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char *digits = p;
        p = skipDigits(p, end);
        if (p == digits)
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;

    Converted c;
    if (!commas) {
        c = convert(std::string_view(plus ? begin + 1 : begin, static_cast<std::size_t>(end - begin) - plus));
    } else {
        std::string normalized(static_cast<std::size_t>(end - begin), '\0');
        char *out = normalized.data();
        if (*begin == '-')
            *out++ = '-';
        for (const char *q = intBegin; q < intEnd; ++q) {
            if (*q != ',')
                *out++ = *q;
        }
        out = std::copy(intEnd, end, out);
        normalized.resize(static_cast<std::size_t>(out - normalized.data()));
        c = convert(normalized);
    }
    if (c.range == Range::Overflow)
        return std::nullopt;
    return c.value;
}

double leadingNumber(std::string_view text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    auto isDropped = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    auto skipDropped = [&](const char *q) {
        while (q < end && isDropped(*q))
            ++q;
        return q;
    };
    auto takeDigits = [&](const char *q) {
        for (;;) {
            q = skipDigits(q, end);
            const char *next = skipDropped(q);
            if (next == q || next == end || !isDigit(*next))
                return q;
            q = next;
        }
    };

    while (p < end && isDropped(*p))
        ++p;
    const char *begin = p;
    bool plus = false;
    if (p < end && (*p == '+' || *p == '-')) {
        plus = *p == '+';
        ++p;
        p = skipDropped(p);
    }
    const char *q = takeDigits(p);
    bool anyDigit = q > p;
    p = q;
    {
        const char *point = skipDropped(p);
        if (point < end && *point == '.') {
            const char *fraction = skipDropped(point + 1);
            q = takeDigits(fraction);
            anyDigit = anyDigit || q > fraction;
            p = q > fraction ? q : point + 1;
        }
    }
    if (!anyDigit)
        return 0.0;

    // An exponent counts only when a digit follows its marker (and sign);
    // otherwise the reading ends before the marker: "12e" and "12e+" are 12.
    bool dMarker = false;
    {
        const char *marker = skipDropped(p);
        if (marker < end && (*marker == 'E' || *marker == 'e' || *marker == 'D' || *marker == 'd')) {
            const char *e = skipDropped(marker + 1);
            if (e < end && (*e == '+' || *e == '-'))
                e = skipDropped(e + 1);
            if (e < end && isDigit(*e)) {
                dMarker = *marker == 'D' || *marker == 'd';
                p = takeDigits(e);
            }
        }
    }

    // Only blanks between accepted characters need the copy, not those
    // passed while looking beyond the end.
    const std::string_view reading(begin, static_cast<std::size_t>(p - begin));
    const bool dropped = std::any_of(reading.begin(), reading.end(), isDropped);
    if (!dropped && !dMarker && !plus)
        return convert(reading).value;

    std::string normalized(reading.size(), '\0');
    char *out = normalized.data();
    for (const char c : reading.substr(plus ? 1 : 0)) {
        if (isDropped(c))
            continue;
        *out++ = (c == 'D' || c == 'd') ? 'e' : c;
    }
    normalized.resize(static_cast<std::size_t>(out - normalized.data()));
    return convert(normalized).value;
}

namespace {

// A finite number at 15 significant digits: digits[0].digits[1..14] x
// 10^exponent, digits[0] nonzero unless the number is zero.
struct Decimal15 {
    bool negative = false;
    char digits[15] = {};
    int exponent = 0;

    bool isZero() const { return digits[0] == '0'; }
};

Decimal15 toDecimal15(double value)
{
    // "-d.dddddddddddddde-ddd" at most 22 characters.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const char *p = buf;
    Decimal15 d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    d.digits[0] = *p++;
    ++p; // the point
    for (int k = 1; k < 15; ++k)
        d.digits[k] = *p++;
    ++p; // 'e'
    const bool negativeExponent = *p == '-';
    ++p;
    int exponent = 0;
    for (; p < result.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    d.exponent = negativeExponent ? -exponent : exponent;
    return d;
}

// The 15-digit number rounded to `places` decimals, halves away from zero:
// the integer digits (no leading zeros, empty for 0) and exactly `places`
// fraction digits.
struct Rounded {
    bool negative = false;
    std::string integer;
    std::string fraction;

    bool isZero() const
    {
        return integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    }
};

Rounded roundToPlaces(double value, int places)
{
    const Decimal15 d = toDecimal15(value);
    Rounded r;
    r.negative = d.negative;

    // `kept` counts units of 10^-places.
    std::string kept;
    if (!d.isZero()) {
        const long long keep = static_cast<long long>(d.exponent) + 1 + places;
        bool roundUp = false;
        if (keep <= 0) {
            roundUp = keep == 0 && d.digits[0] >= '5';
        } else if (keep >= 15) {
            kept.assign(d.digits, 15);
            kept.append(static_cast<std::size_t>(keep - 15), '0');
        } else {
            kept.assign(d.digits, static_cast<std::size_t>(keep));
            roundUp = d.digits[keep] >= '5';
        }
        if (roundUp) {
            std::size_t k = kept.size();
            while (k > 0 && kept[k - 1] == '9')
                kept[--k] = '0';
            if (k == 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[k - 1];
        }
    }
    const std::size_t p = static_cast<std::size_t>(places);
    if (kept.size() < p)
        kept.insert(0, p - kept.size(), '0');
    r.integer = kept.substr(0, kept.size() - p);
    r.fraction = kept.substr(kept.size() - p);
    const std::size_t firstNonZero = r.integer.find_first_not_of('0');
    r.integer.erase(0, firstNonZero == std::string::npos ? r.integer.size() : firstNonZero);
    return r;
}

} // namespace

std::string generalForm(double value)
{
    if (!std::isfinite(value))
        return {};
    const Decimal15 d = toDecimal15(value);
    if (d.isZero())
        return "0"; // also for -0.0
    int significant = 15;
    while (significant > 1 && d.digits[significant - 1] == '0')
        --significant;
    const std::string_view digits(d.digits, static_cast<std::size_t>(significant));

    std::string out;
    if (d.negative)
        out += '-';
    const int e = d.exponent;
    if (e >= -4 && e <= 14) {
        if (e >= 0) {
            const auto intCount = static_cast<std::size_t>(e) + 1;
            if (digits.size() <= intCount) {
                out += digits;
                out.append(intCount - digits.size(), '0');
            } else {
                out += digits.substr(0, intCount);
                out += '.';
                out += digits.substr(intCount);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += e < 0 ? '-' : '+';
        const int magnitude = e < 0 ? -e : e;
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    }
    return out;
}

std::string fixedForm(double value)
{
    if (!std::isfinite(value))
        return {};
    const Rounded r = roundToPlaces(value, 2);
    std::string out;
    if (r.negative && !r.isZero())
        out += '-';
    out += r.integer.empty() ? "0" : r.integer;
    out += '.';
    out += r.fraction;
    return out;
}

double fixedValue(double value)
{
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    const Rounded r = roundToPlaces(value, 2);
    if (r.isZero())
        return 0.0;
    // The hundredths, exact in a double while they have at most 15 digits,
    // so one division rounds to the nearest; more only for figures of ten
    // trillion and beyond, read as their decimal digits.
    const std::string hundredths = r.integer + r.fraction;
    double magnitude = 0.0;
    if (hundredths.size() <= 15) {
        std::int64_t units = 0;
        for (const char digit : hundredths)
            units = units * 10 + (digit - '0');
        magnitude = double(units) / 100.0;
    } else {
        const std::string decimal = r.integer + '.' + r.fraction;
        const auto read = std::from_chars(decimal.data(), decimal.data() + decimal.size(), magnitude);
        // 15 digits of the largest doubles can round past the largest.
        if (read.ec == std::errc::result_out_of_range)
            magnitude = std::numeric_limits<double>::infinity();
    }
    return r.negative ? -magnitude : magnitude;
}

std::string groupedForm(double value)
{
    if (!std::isfinite(value))
        return {};
    const Rounded r = roundToPlaces(value, 0);
    std::string digits = r.integer;
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (r.negative && !r.isZero())
        out += '-';
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0)
            out += ',';
        out += digits[k];
    }
    return out;
}

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    // value - floor(value) is exact for every double, so the halfway test is.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

LooseValue LooseValue::number(double value)
{
    LooseValue v;
    v.m_kind = Kind::Number;
    v.m_number = value;
    return v;
}

LooseValue LooseValue::text(std::string value)
{
    LooseValue v;
    v.m_kind = Kind::Text;
    v.m_text = std::move(value);
    return v;
}

std::optional<double> LooseValue::toNumber() const
{
    switch (m_kind) {
    case Kind::Empty:
        return 0.0;
    case Kind::Number:
        return m_number;
    case Kind::Text:
        return parseNumber(m_text);
    }
    return std::nullopt;
}

std::string LooseValue::toText() const
{
    switch (m_kind) {
    case Kind::Empty:
        return {};
    case Kind::Number:
        return generalForm(m_number);
    case Kind::Text:
        return m_text;
    }
    return {};
}

bool LooseValue::equalsText(std::string_view constant) const
{
    // A number that is not finite has no general form; it equals no text,
    // not even "".
    if (m_kind == Kind::Number && !std::isfinite(m_number))
        return false;
    if (m_kind == Kind::Text)
        return m_text == constant;
    return toText() == constant;
}

} // namespace tw
