#include "Csv.h"

#include "LooseValue.h"

namespace tw {

const char *const kCsvColumnTitles[6] = {"Date & Time", "pH", "Temp", "CH", "TA", "Comments"};

std::string csvQuote(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string out;
    out.reserve(field.size() + 2);
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

bool startsLikeFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\'':   // a spreadsheet would hide it: keep it, and let an import tell it from the guard
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string formulaSafe(std::string_view cell)
{
    std::string safe;
    if (startsLikeFormula(cell)) {
        safe.reserve(cell.size() + 1);
        safe.push_back('\'');
    }
    safe.append(cell);
    return safe;
}

std::string formulaSafeReading(std::string_view reading)
{
    // Only a sign can start both a formula and a number; a tab or CR in front
    // is always guarded, whatever follows it.
    const bool signedNumber = !reading.empty() && (reading.front() == '+' || reading.front() == '-')
        && parseNumber(reading).has_value();
    return signedNumber ? std::string(reading) : formulaSafe(reading);
}

std::string csvDocument(const std::vector<CsvRow> &rows)
{
    std::string out;
    auto field = [&out](std::string_view text, bool first) {
        if (!first)
            out += ',';
        out += csvQuote(text);
    };
    for (int i = 0; i < 6; ++i)
        field(kCsvColumnTitles[i], i == 0);
    out += "\r\n";
    for (const CsvRow &row : rows) {
        field(formulaSafe(row.time), true);
        field(formulaSafeReading(row.ph), false);
        field(formulaSafeReading(row.temp), false);
        field(formulaSafeReading(row.calcium), false);
        field(formulaSafeReading(row.alkalinity), false);
        field(formulaSafe(row.comment), false);
        out += "\r\n";
    }
    return out;
}

} // namespace tw
