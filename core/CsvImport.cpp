#include "CsvImport.h"

#include "Chemistry.h"
#include "EntryRules.h"
#include "StoredTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tw {

namespace {

// A record longer than any log line is refused without being kept whole:
// a 100 MB comment must not take 100 MB.
constexpr std::size_t kFieldBytesKept = 64 * 1024;
constexpr std::size_t kFieldsKept = 64;
constexpr std::size_t kBlockBytes = 1 << 20;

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

// Characters a box shows as nothing, as a blank, or that turn the text
// around it: a cell quoted with one in it would look right.
bool unseen(unsigned code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0xAD || code == 0x34F || code == 0x61C
        || code == 0x180E || (code >= 0x2000 && code <= 0x200F) || (code >= 0x2028 && code <= 0x202F)
        || (code >= 0x205F && code <= 0x206F) || code == 0x3000 || code == 0xFEFF
        || (code >= 0xFFF9 && code <= 0xFFFB);
}

// A cell as the reason shows it, of valid UTF-8: its first characters, and
// each that cannot be seen named ("<U+FEFF>").
std::string quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;   // enough to find the cell, not a screenful
    std::string out = "\"";
    std::size_t i = 0, shown = 0;
    while (i < text.size() && shown < kShown) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned code = length == 1 ? c : c & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (unseen(code)) {
            char name[16];
            std::snprintf(name, sizeof name, "<U+%04X>", code);
            out += name;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
        ++shown;
    }
    if (i < text.size())
        out += "...";
    out += '"';
    return out;
}

std::string thousands(std::size_t n)
{
    // Built from the front: GCC takes an insert into the string for an
    // overlapping copy.
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

struct LogCsvReader::Record {
    std::size_t line = 0;
    std::vector<std::string> fields;
    std::size_t fieldCount = 0;
    std::size_t longField = kFieldsKept;   // the first field cut short, if any
    std::string error;   // not empty: the record's quoting is broken
    bool atEnd = false;  // no record: the file has ended
};

LogCsvReader::LogCsvReader(Source source, std::int64_t now) : m_source(std::move(source)), m_now(now)
{
}

LogCsvReader::~LogCsvReader() = default;

std::int64_t LogCsvReader::secondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool LogCsvReader::whole() const
{
    return m_fileError.empty() && m_refusedCount == 0 && !m_stopAsked;
}

void LogCsvReader::refill()
{
    m_buffer.clear();
    m_pos = 0;
    // The first read goes on until a byte-order mark could be told.
    do {
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kBlockBytes);
        const std::size_t n = m_source ? m_source(m_buffer.data() + had, kBlockBytes) : 0;
        m_buffer.resize(had + n);
        m_sourceDone = n == 0;
    } while (!m_bomChecked && !m_sourceDone && m_buffer.size() < 3);
    if (!m_bomChecked) {
        m_bomChecked = true;
        if (m_buffer.rfind("\xEF\xBB\xBF", 0) == 0)
            m_pos = 3;
    }
}

// One record of the file, the file read on as it is needed; lines counted
// as an editor shows them (LF, CR LF and CR each end one). False at the end.
bool LogCsvReader::nextRecord(Record &record)
{
    record = Record{};
    record.line = m_line;
    std::string field;
    bool sawData = false;
    // A field's start, a plain field, a quoted one, a quote inside one (its
    // end or the first of two), after its end, or the rest of a broken line.
    enum class In { Start, Plain, Quoted, QuoteInQuoted, AfterQuoted, Skip } in = In::Start;

    auto keep = [&](char c) {
        if (field.size() < kFieldBytesKept)
            field += c;
        else if (record.longField == kFieldsKept)
            record.longField = record.fieldCount;
    };
    auto endField = [&] {
        if (record.fields.size() < kFieldsKept)
            record.fields.push_back(std::move(field));
        ++record.fieldCount;
        field.clear();
    };
    auto fail = [&](const char *why) {
        record.error = why;
        in = In::Skip;
    };

    for (;;) {
        if (m_pos >= m_buffer.size()) {
            if (m_stopAsked)
                return false;
            if (!m_sourceDone) {
                refill();
                continue;
            }
            if (!sawData)
                return false;
            if (in == In::Quoted)
                record.error = "a quoted field is never closed";
            else if (in != In::Skip)
                endField();
            return true;
        }
        const char c = m_buffer[m_pos++];
        const bool afterCr = m_prevCr;
        m_prevCr = c == '\r';
        // The LF of the CR LF that ended the record before.
        if (c == '\n' && afterCr && !sawData)
            continue;
        sawData = true;
        const bool lineEnd = c == '\r' || c == '\n';
        if (c == '\r' || (c == '\n' && !afterCr))
            ++m_line;
        switch (in) {
        case In::Quoted:
            if (c == '"')
                in = In::QuoteInQuoted;
            else
                keep(c);
            continue;
        case In::QuoteInQuoted:
            if (c == '"') {
                keep('"');
                in = In::Quoted;
                continue;
            }
            in = In::AfterQuoted;
            break;
        case In::Skip:
            if (lineEnd)
                return true;
            continue;
        default:
            break;
        }
        // At a field's start, in a plain field or after a quoted one.
        if (c == ',') {
            endField();
            in = In::Start;
        } else if (lineEnd) {
            endField();
            return true;
        } else if (in == In::AfterQuoted) {
            fail("something follows a quoted field before the next comma");
        } else if (c == '"') {
            if (in == In::Start)
                in = In::Quoted;
            else
                fail("a double quote stands inside a field that is not quoted");
        } else {
            keep(c);
            in = In::Plain;
        }
    }
}

namespace {

// The time of a line: the stored form or the ISO form with its offset of an
// older export; or a local "yyyy-MM-dd HH:mm:ss" (seconds may be missing, as
// a spreadsheet saves it) with its offset in a column of its own.
std::optional<StoredTime> lineTime(const std::string &time, const std::string *offset)
{
    if (!offset || offset->empty())
        return StoredTime::parseWithOffset(time);
    return StoredTime::parseLocal(time, *offset);
}

} // namespace

std::string LogCsvReader::check(const Record &record, ImportedRow &row) const
{
    if (!record.error.empty())
        return record.error;
    const std::size_t wanted = m_withOffsetColumn ? 7 : 6;
    if (record.fieldCount != wanted)
        return "it has " + std::to_string(record.fieldCount)
            + (record.fieldCount == 1 ? " field" : " fields") + " where a log line has "
            + std::to_string(wanted);
    if (record.longField == 5)
        return "its comment is longer than the " + thousands(kCommentLimit)
            + " characters a comment can have";
    if (record.longField < kFieldsKept)
        return std::string("its ")
            + (record.longField < 6 ? kCsvColumnTitles[record.longField] : kCsvOffsetTitle)
            + " cell is far longer than any reading";
    for (const std::string &field : record.fields) {
        if (!validUtf8(field))
            return "it is not UTF-8 text";
    }
    const std::string time = undoFormulaGuard(record.fields[0]);
    const std::string offset = m_withOffsetColumn ? undoFormulaGuard(record.fields[6]) : std::string();
    const std::optional<StoredTime> when = lineTime(time, m_withOffsetColumn ? &offset : nullptr);
    if (!when) {
        const bool outside = m_withOffsetColumn && !offset.empty()
            ? StoredTime::isLocalOutOfRange(time, offset)
            : StoredTime::isOutOfRange(time);
        if (outside)
            return "the time " + quoted(time) + " lies outside the years 0001 to 9999";
        if (m_withOffsetColumn && !offset.empty())
            return "the time " + quoted(time) + " " + quoted(offset)
                + " is not a date and time like 2024-05-04 09:30:00 with its offset from UTC like UTC+02:00";
        if (m_withOffsetColumn && StoredTime::parseLocal(time, "UTC"))
            return "the time " + quoted(time)
                + " has no offset from UTC beside it: its UTC offset cell is empty, where it should say "
                  "one like UTC+02:00";
        return "the time " + quoted(time) + " is not a date and time like 2024-05-04T09:30:00+02:00";
    }
    if (isInTheFuture(when->seconds(), m_now))
        return "the time " + quoted(time)
            + " is later than now: a test cannot have been made in the future";
    row.line = record.line;
    row.testedAt = when->seconds();
    row.row.time = time;
    row.row.offset = offset;
    // The readings' columns follow the time in the readings' field order.
    for (std::size_t i = 0; i < 4; ++i) {
        std::string &reading = row.row.readings.*kReadingFields<std::string>[i];
        reading = undoFormulaGuard(record.fields[1 + i]);
        if (reading.empty())
            return std::string("the ") + kCsvColumnTitles[1 + i] + " reading is empty";
    }
    row.row.comment = undoFormulaGuard(record.fields[5]);
    if (auto refusal = checkReadings(row.row.readings))
        return refusal->text;
    if (const std::size_t length = commentLength(row.row.comment); length > kCommentLimit)
        return "its comment is " + thousands(length) + " characters long, longer than the "
            + thousands(kCommentLimit) + " a comment can have";
    return {};
}

bool LogCsvReader::next(ImportedRow &row)
{
    Record record;
    if (!m_started) {
        m_started = true;
        const bool read = nextRecord(record);
        m_withOffsetColumn = read && record.error.empty() && record.fieldCount == 7
            && record.fields[6] == kCsvOffsetTitle;
        bool titles = read && record.error.empty() && (record.fieldCount == 6 || m_withOffsetColumn);
        for (std::size_t i = 0; titles && i < 6; ++i)
            titles = record.fields[i] == kCsvColumnTitles[i];
        if (!titles && m_stopAsked)
            return false;
        if (!titles) {
            m_fileError = "The file does not begin with the six column titles of a Tidewell log "
                          "(Date & Time, pH, Temp, CH, TA, Comments).";
            return false;
        }
    }
    if (!m_fileError.empty())
        return false;
    while (!m_stopAsked && nextRecord(record)) {
        if (record.error.empty() && record.fieldCount == 1 && record.fields.front().empty())
            continue;   // a blank line
        std::string why = check(record, row);
        if (why.empty())
            return true;
        if (m_refused.size() < kRefusedKept)
            m_refused.push_back({record.line, std::move(why)});
        ++m_refusedCount;
    }
    return false;
}

std::string undoFormulaGuard(std::string_view cell)
{
    // The guard is one apostrophe before a cell a spreadsheet would run, or
    // before one that itself starts with an apostrophe.
    if (cell.size() >= 2 && cell.front() == '\'' && formulaSafe(cell.substr(1)) != cell.substr(1))
        return std::string(cell.substr(1));
    return std::string(cell);
}

CsvImport readLogCsv(std::string_view text, std::int64_t now)
{
    LogCsvReader reader(
        [text](char *buffer, std::size_t size) mutable {
            const std::size_t n = std::min(size, text.size());
            std::copy_n(text.data(), n, buffer);
            text.remove_prefix(n);
            return n;
        },
        now);
    CsvImport result;
    ImportedRow row;
    while (reader.next(row))
        result.rows.push_back(std::move(row));
    result.fileError = reader.fileError();
    result.refused = reader.refused();
    return result;
}

} // namespace tw
