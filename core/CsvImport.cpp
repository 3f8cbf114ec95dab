#include "CsvImport.h"

#include "Chemistry.h"
#include "StoredTime.h"

namespace tw {

namespace {

bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        unsigned code = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

struct Record {
    std::size_t line = 0;
    std::vector<std::string> fields;
    std::string error;   // not empty: the record's quoting is broken
};

// Splits the text into records, counting lines as an editor shows them.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    Record next()
    {
        Record record;
        record.line = m_line;
        std::string field;
        for (;;) {
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size()) {
                        record.error = "a quoted field is never closed";
                        return record;
                    }
                    const char c = m_text[m_pos++];
                    if (c == '"') {
                        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                            field += '"';
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n')
                        ++m_line;
                    field += c;
                }
            } else {
                while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '\r'
                       && m_text[m_pos] != '\n') {
                    if (m_text[m_pos] == '"') {
                        record.error = "a double quote stands inside a field that is not quoted";
                        skipLine();
                        return record;
                    }
                    field += m_text[m_pos++];
                }
            }
            record.fields.push_back(std::move(field));
            field.clear();
            if (m_pos >= m_text.size())
                return record;
            const char c = m_text[m_pos];
            if (c == ',') {
                ++m_pos;
                continue;
            }
            if (c == '\n' || (c == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')) {
                m_pos += c == '\r' ? 2 : 1;
                ++m_line;
                return record;
            }
            record.error = c == '\r' ? "a line ends in a carriage return without a line feed"
                                     : "something follows a quoted field before the next comma";
            skipLine();
            return record;
        }
    }

private:
    void skipLine()
    {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n')
            ++m_pos;
        if (m_pos < m_text.size()) {
            ++m_pos;
            ++m_line;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

bool isHeader(const std::vector<std::string> &fields)
{
    if (fields.size() != 6)
        return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (fields[i] != kCsvColumnTitles[i])
            return false;
    }
    return true;
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;   // enough to find the cell, not a screenful
    std::string out = "\"";
    out += text.size() > kShown ? std::string(text.substr(0, kShown)) + "..." : std::string(text);
    out += '"';
    return out;
}

// Why a record cannot be an entry; empty when it can, with `row` filled.
std::string checkRecord(const Record &record, ImportedRow &row)
{
    if (!record.error.empty())
        return record.error;
    if (record.fields.size() != 6)
        return "it has " + std::to_string(record.fields.size())
            + (record.fields.size() == 1 ? " field" : " fields") + " where a log line has 6";
    for (const std::string &field : record.fields) {
        if (!validUtf8(field))
            return "it is not UTF-8 text";
    }
    const std::string time = undoFormulaGuard(record.fields[0]);
    const auto when = StoredTime::parseWithOffset(time);
    if (!when)
        return "the time " + quoted(time)
            + (StoredTime::isOutOfRange(time) ? " lies outside the years 0001 to 9999"
                                              : " is not a date and time like 2024-05-04T09:30:00+02:00");
    row.line = record.line;
    row.testedAt = when->seconds();
    row.row = {time,
               undoFormulaGuard(record.fields[1]),
               undoFormulaGuard(record.fields[2]),
               undoFormulaGuard(record.fields[3]),
               undoFormulaGuard(record.fields[4]),
               undoFormulaGuard(record.fields[5])};
    const std::string *readings[] = {&row.row.ph, &row.row.temp, &row.row.calcium,
                                     &row.row.alkalinity};
    for (int i = 0; i < 4; ++i) {
        if (readings[i]->empty())
            return std::string("the ") + kCsvColumnTitles[i + 1] + " reading is empty";
    }
    if (auto refusal = checkReadings({row.row.ph, row.row.temp, row.row.alkalinity,
                                      row.row.calcium}))
        return refusal->text;
    return {};
}

} // namespace

std::string undoFormulaGuard(std::string_view cell)
{
    // The guard is one apostrophe before a cell a spreadsheet would run, or
    // before one that itself starts with an apostrophe.
    if (cell.size() >= 2 && cell.front() == '\'' && formulaSafe(cell.substr(1)) != cell.substr(1))
        return std::string(cell.substr(1));
    return std::string(cell);
}

CsvImport readLogCsv(std::string_view text)
{
    CsvImport result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    RecordReader reader(text);
    if (reader.atEnd() || !isHeader(reader.next().fields)) {
        result.fileError = "The file does not begin with the six column titles of a Tidewell log "
                           "(Date & Time, pH, Temp, CH, TA, Comments).";
        return result;
    }
    while (!reader.atEnd()) {
        const Record record = reader.next();
        if (record.error.empty() && record.fields.size() == 1 && record.fields.front().empty())
            continue;   // a blank line
        ImportedRow row;
        std::string why = checkRecord(record, row);
        if (why.empty())
            result.rows.push_back(std::move(row));
        else
            result.refused.push_back({record.line, std::move(why)});
    }
    return result;
}

} // namespace tw
