// The test log as a CSV file for spreadsheets: RFC 4180 quoting, UTF-8,
// CR LF record ends, and a guard so that no cell runs as a formula.
#pragma once

#include "Readings.h"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One log entry as it goes into the file. The time is already in its
// form as the file shows it; the readings and the comment are the texts as
// stored.
struct CsvRow {
    std::string time;
    Readings<std::string> readings;
    std::string comment;
    // The offset from UTC of the local time above ("UTC+02:00"); empty when
    // the time carries its own (ISO 8601 with an offset).
    std::string offset = {};
};

// The six column titles of the log, in order: the time, the readings in
// their field order, the comment; and the seventh a file gets for the
// offsets of its local times.
extern const char *const kCsvColumnTitles[6];
inline constexpr const char *kCsvOffsetTitle = "UTC offset";

// A field quoted when it holds a comma, a double quote, CR or LF; inner
// quotes doubled.
std::string csvQuote(std::string_view field);

// A cell a spreadsheet would read as a formula (it starts with =, +, -, @,
// tab or CR, after any blanks), or that starts with an apostrophe a
// spreadsheet would hide, gets a leading apostrophe, so it is shown as text.
std::string formulaSafe(std::string_view cell);

// Readings are guarded the same way, except a plain number: a text that
// starts with + or - and that parseNumber reads whole ("-5", "+7.2",
// "-1E-3"). A spreadsheet takes such a cell as the number it is, so it stays
// exactly as typed.
std::string formulaSafeReading(std::string_view reading);

// The header row and one entry's record, each ended by CR LF, appended to
// `out`: a long export writes the file a page of records at a time.
void appendCsvHeader(std::string &out);
void appendCsvRecord(std::string &out, const CsvRow &row);

// The whole file: the header row, then one row per entry, each record ended
// by CR LF.
std::string csvDocument(const std::vector<CsvRow> &rows);

} // namespace tw
