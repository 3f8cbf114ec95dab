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

// Only a sign can start both a formula and a number; a tab or CR in front
// is always guarded, whatever follows it.
bool guardsReading(std::string_view reading)
{
    const std::string_view bare = withoutLeadingBlanks(reading);
    const bool signedNumber = !bare.empty() && (bare.front() == '+' || bare.front() == '-')
        && parseNumber(bare).has_value();
    return !signedNumber && startsLikeFormula(reading);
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
    std::string safe;
    safe.reserve(reading.size() + 1);
    if (guardsReading(reading))
        safe.push_back('\'');
    safe.append(reading);
    return safe;
}

void appendCsvHeader(std::string &out)
{
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += ',';
        out += csvQuote(kCsvColumnTitles[i]);
    }
    out += ',';
    out += kCsvOffsetTitle;
    out += "\r\n";
}

namespace {

// One pass over the cell, where find_first_of would look the four
// characters up again for every byte of it.
bool needsQuotes(std::string_view text)
{
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// csvQuote(formulaSafe...(text)) written straight onto `out`: a long export
// makes no string per cell.
void appendField(std::string &out, std::string_view text, bool guard)
{
    const bool quote = needsQuotes(text);
    if (quote)
        out += '"';
    if (guard)
        out += '\'';
    if (!quote) {
        out.append(text);
        return;
    }
    // Each inner quote doubled: the text up to and with it, then one more.
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find('"', from);
        out.append(text.substr(from, at == std::string_view::npos ? at : at + 1 - from));
        if (at == std::string_view::npos)
            break;
        out += '"';
        from = at + 1;
    }
    out += '"';
}

} // namespace

void appendCsvRecord(std::string &out, const CsvRow &row)
{
    appendField(out, row.time, startsLikeFormula(row.time));
    for (const auto field : kReadingFields<std::string>) {
        out += ',';
        appendField(out, row.readings.*field, guardsReading(row.readings.*field));
    }
    out += ',';
    appendField(out, row.comment, startsLikeFormula(row.comment));
    out += ',';
    appendField(out, row.offset, startsLikeFormula(row.offset));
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
