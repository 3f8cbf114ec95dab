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

// Spreadsheets trim leading blanks before they look for a formula.
std::string_view withoutLeadingBlanks(std::string_view cell)
{
    const auto first = cell.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : cell.substr(first);
}

bool startsLikeFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    switch (cell.front()) {
    case ' ': {
        const std::string_view rest = withoutLeadingBlanks(cell);
        return !rest.empty() && std::string_view("=+-@").find(rest.front()) != std::string_view::npos;
    }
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
    const std::string_view bare = withoutLeadingBlanks(reading);
    const bool signedNumber = !bare.empty() && (bare.front() == '+' || bare.front() == '-')
        && parseNumber(bare).has_value();
    return signedNumber ? std::string(reading) : formulaSafe(reading);
}

void appendCsvHeader(std::string &out)
{
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += ',';
        out += csvQuote(kCsvColumnTitles[i]);
    }
    out += "\r\n";
}

void appendCsvRecord(std::string &out, const CsvRow &row)
{
    auto field = [&out](const std::string &text, bool first) {
        if (!first)
            out += ',';
        out += csvQuote(text);
    };
    field(formulaSafe(row.time), true);
    field(formulaSafeReading(row.ph), false);
    field(formulaSafeReading(row.temp), false);
    field(formulaSafeReading(row.calcium), false);
    field(formulaSafeReading(row.alkalinity), false);
    field(formulaSafe(row.comment), false);
    out += "\r\n";
}

std::string csvDocument(const std::vector<CsvRow> &rows)
{
    std::string out;
    appendCsvHeader(out);
    for (const CsvRow &row : rows)
        appendCsvRecord(out, row);
    return out;
}

} // namespace tw
