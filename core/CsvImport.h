// Reading back a test log that Tidewell exported as CSV: the six titles
// (and the seventh, the offset from UTC, of a newer export), the times, the
// readings and comments with the formula guard taken off. Every line that
// cannot be an entry is named with its line number and the reason, so the
// user can mend the file; the file is read a block at a time, so memory
// stays flat whatever its size.
#pragma once

#include "Csv.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The cell as it was before formulaSafe or formulaSafeReading guarded it.
std::string undoFormulaGuard(std::string_view cell);

struct ImportedRow {
    std::size_t line = 0;        // where its record starts in the file, from 1
    std::int64_t testedAt = 0;   // seconds since 1970-01-01 UTC
    CsvRow row;                  // the texts as they were before export
};

struct RefusedLine {
    std::size_t line = 0;
    std::string reason;
};

// Rows for an import, one at a time, so that memory stays flat whatever
// the size of what they come from.
class ImportedRows {
public:
    virtual ~ImportedRows() = default;
    // The next row that can be an entry; false once there are none.
    virtual bool next(ImportedRow &row) = 0;
    // Once next() has said false: every line could be an entry. An import
    // is all or nothing, so one that is not whole adds none.
    virtual bool whole() const = 0;
    // Asked from another thread (a Cancel): next() says false soon, however
    // much of the source is left and whether or not any of it is a row.
    virtual void stop() {}
};

// A test log Tidewell exported as CSV, read a block at a time from
// `source`, which fills the buffer it is given and returns how many bytes
// it put there (0 at the end of the file). A UTF-8 byte-order mark is
// allowed; records end with CR LF, LF or CR alone (whatever a spreadsheet
// saved); a quoted field may span lines. Each row passes the checks every
// entry passes (EntryRules.h): readings water can have, a time no later
// than a few minutes from now, a comment within the cap.
class LogCsvReader : public ImportedRows {
public:
    using Source = std::function<std::size_t(char *buffer, std::size_t size)>;
    // How many refused lines are kept with their reasons; the rest are counted.
    static constexpr std::size_t kRefusedKept = 1000;

    // `now` is seconds since the epoch, for the rule on times in the future.
    explicit LogCsvReader(Source source, std::int64_t now = secondsNow());
    ~LogCsvReader() override;

    bool next(ImportedRow &row) override;
    bool whole() const override;
    void stop() override { m_stopAsked = true; }

    // Not empty: the file as a whole is not a Tidewell CSV, and nothing in
    // it is to be taken.
    const std::string &fileError() const { return m_fileError; }
    // The first kRefusedKept lines that cannot be entries, and how many there are.
    const std::vector<RefusedLine> &refused() const { return m_refused; }
    std::size_t refusedCount() const { return m_refusedCount; }

    static std::int64_t secondsNow();

private:
    struct Record;
    bool nextRecord(Record &record);
    void refill();
    std::string check(const Record &record, ImportedRow &row) const;

    Source m_source;
    std::int64_t m_now;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_sourceDone = false;
    bool m_bomChecked = false;   // a UTF-8 byte-order mark is skipped
    bool m_prevCr = false;       // the byte before was a CR
    std::size_t m_line = 1;
    bool m_started = false;
    bool m_withOffsetColumn = false;   // the seven titles of a newer export
    std::string m_fileError;
    std::vector<RefusedLine> m_refused;
    std::size_t m_refusedCount = 0;
    // Looked at between records and blocks: a file of refused or blank
    // lines, or one without end (/dev/zero), gives no row to stop between.
    std::atomic<bool> m_stopAsked{false};
};

struct CsvImport {
    std::string fileError;
    std::vector<ImportedRow> rows;
    std::vector<RefusedLine> refused;
};

// A whole file at once (small files and the tests), by LogCsvReader.
CsvImport readLogCsv(std::string_view text, std::int64_t now = LogCsvReader::secondsNow());

} // namespace tw
