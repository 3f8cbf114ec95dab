// Fuzzes the value rules: arbitrary bytes through both text readings, and
// the numbers they give (plus raw 8-byte doubles from the input) through
// every number form. Each form must read back as the number it shows, and
// no reading or form may ever produce a non-finite number or "inf"/"nan".
#include "core/LooseValue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what, double x, const std::string &shown)
{
    std::fprintf(stderr, "value rule broken: %s (number %.17g, text \"%s\")\n", what, x, shown.c_str());
    std::abort();
}

void require(bool ok, const char *what, double x, const std::string &shown = {})
{
    if (!ok)
        fail(what, x, shown);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// x at 15 significant digits as the nearest double, or nullopt when that
// decimal lies beyond the range of a double (just below DBL_MAX).
std::optional<double> at15Digits(double x)
{
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    double value = 0;
    const auto read = std::from_chars(buf, written.ptr, value);
    if (read.ec == std::errc::result_out_of_range)
        return std::nullopt;
    if (read.ec != std::errc() || read.ptr != written.ptr)
        std::abort();
    return value;
}

// Slack for comparing the read-back double with the exact decimal: both
// sides are rounded to a double once.
double slack(double magnitude) { return std::fabs(magnitude) * 1e-15 + 1e-300; }

void checkGeneral(double x, const std::optional<double> &ref)
{
    const std::string g = tw::generalForm(x);
    require(!g.empty(), "general form empty", x);
    require(g != "-0", "general form of zero has a sign", x, g);
    std::size_t i = g[0] == '-' ? 1 : 0;
    require(i < g.size() && isDigit(g[i]), "general form starts badly", x, g);
    const std::size_t e = g.find('E');
    const std::string mantissa = g.substr(0, e);
    for (std::size_t k = i; k < mantissa.size(); ++k)
        require(isDigit(mantissa[k]) || mantissa[k] == '.', "stray character in general form", x, g);
    if (mantissa.find('.') != std::string::npos)
        require(mantissa.back() != '0' && mantissa.back() != '.', "trailing zero or point", x, g);

    const std::optional<double> back = tw::parseNumber(g);
    if (!ref) {
        require(!back, "general form beyond a double read back", x, g);
        return;
    }
    require(back.has_value(), "general form does not read back", x, g);
    require(*back == *ref, "general form reads back as another number", x, g);

    const double magnitude = std::fabs(*ref);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    if (e == std::string::npos) {
        require(plain, "plain notation outside its range", x, g);
        require(mantissa.size() == i + 1 || g[i] != '0' || g[i + 1] == '.', "leading zero", x, g);
    } else {
        require(!plain, "E notation inside the plain range", x, g);
        require(g.size() >= e + 4 && (g[e + 1] == '+' || g[e + 1] == '-'),
                "exponent needs a sign and two digits", x, g);
        for (std::size_t k = e + 2; k < g.size(); ++k)
            require(isDigit(g[k]), "exponent digit", x, g);
        require(g[i] != '0' && (mantissa.size() == i + 1 || mantissa[i + 1] == '.'), "mantissa shape", x, g);
    }
}

// fixedForm and groupedForm: digits shown to `places` decimals, read back
// within half a unit of the 15-digit number, exactly once no digit needs
// rounding away.
void checkPattern(double x, const std::optional<double> &ref, const std::string &shown, int places)
{
    require(!shown.empty(), "pattern empty", x);
    const bool negative = shown[0] == '-';
    const std::string body = shown.substr(negative ? 1 : 0);
    std::size_t digits = 0;
    if (places == 2) {
        const std::size_t point = body.find('.');
        require(point != std::string::npos && point >= 1 && body.size() - point == 3, "Fixed shape", x, shown);
        for (std::size_t k = 0; k < body.size(); ++k)
            require(k == point || isDigit(body[k]), "stray character in Fixed", x, shown);
        require(point == 1 || body[0] != '0', "leading zero in Fixed", x, shown);
    } else {
        // 1 to 3 digits, then groups of ",ddd"; at least four digits.
        const std::size_t head = body.size() % 4 == 0 ? 0 : body.size() % 4;
        require(head != 0 && head <= 3, "grouping", x, shown);
        for (std::size_t k = 0; k < body.size(); ++k) {
            const bool commaPlace = k >= head && (k - head) % 4 == 0;
            require(commaPlace ? body[k] == ',' : isDigit(body[k]), "grouping", x, shown);
            digits += commaPlace ? 0 : 1;
        }
        require(digits >= 4, "fewer than four digits", x, shown);
        require(digits == 4 || body[0] != '0', "extra leading zeros", x, shown);
    }

    const std::optional<double> back = tw::parseNumber(shown);
    if (!ref) {
        require(!back, "pattern beyond a double read back", x, shown);
        return;
    }
    require(back.has_value(), "pattern does not read back", x, shown);
    require(!negative || *back != 0, "minus sign on zero", x, shown);
    require(*back == 0 || std::signbit(*back) == std::signbit(x), "sign lost", x, shown);
    const double unit = places == 2 ? 0.01 : 1.0;
    require(std::fabs(*back - *ref) <= unit / 2 + slack(*ref), "rounded too far", x, shown);
    if (places == 0)
        require(std::floor(*back) == *back, "grouped form not whole", x, shown);
    // With 15 digits at or above the last place shown nothing is rounded.
    if (std::fabs(*ref) >= (places == 2 ? 1e12 : 1e14))
        require(*back == *ref, "digits lost", x, shown);
}

void checkNumber(double x)
{
    const double r = tw::roundHalfEven(x);
    const tw::LooseValue value = tw::LooseValue::number(x);
    if (!std::isfinite(x)) {
        require(tw::generalForm(x).empty() && tw::fixedForm(x).empty() && tw::groupedForm(x).empty(),
                "form of a non-finite number", x);
        require(!value.equalsText("") && value.toText().empty(), "non-finite number equals a text", x);
        require(std::isnan(x) ? std::isnan(r) : r == x, "roundHalfEven changed a non-finite number", x);
        return;
    }

    require(std::isfinite(r) && std::floor(r) == r, "roundHalfEven not whole", x);
    const double off = std::fabs(r - x);
    require(off <= 0.5, "roundHalfEven too far", x);
    if (off == 0.5)
        require(std::fmod(r, 2.0) == 0.0, "roundHalfEven tie not even", x);

    const std::optional<double> ref = at15Digits(x);
    checkGeneral(x, ref);
    checkPattern(x, ref, tw::fixedForm(x), 2);
    checkPattern(x, ref, tw::groupedForm(x), 0);

    const std::string g = tw::generalForm(x);
    require(value.toText() == g && value.equalsText(g), "LooseValue text differs from the general form", x, g);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string shown(text.substr(0, 200));

    const std::optional<double> parsed = tw::parseNumber(text);
    if (parsed)
        require(std::isfinite(*parsed), "parseNumber gave a non-finite number", *parsed, shown);
    const double leading = tw::leadingNumber(text);
    require(std::isfinite(leading), "leadingNumber gave a non-finite number", leading, shown);

    // A whole number without grouping commas is also its own leading number.
    if (parsed && text.find(',') == std::string_view::npos) {
        require(leading == *parsed && std::signbit(leading) == std::signbit(*parsed),
                "readings disagree", leading, shown);
    }
    const std::optional<double> asValue = tw::LooseValue::text(std::string(text)).toNumber();
    require(asValue.has_value() == parsed.has_value() && (!parsed || *asValue == *parsed),
            "LooseValue text converts differently", leading, shown);

    if (parsed)
        checkNumber(*parsed);
    checkNumber(leading);
    for (std::size_t at = 0; at + sizeof(double) <= size && at < 64; at += sizeof(double)) {
        double raw;
        std::memcpy(&raw, data + at, sizeof raw);
        checkNumber(raw);
    }
    return 0;
}
