// Reading back a test log that Tidewell exported as CSV: the six titles,
// times in ISO 8601 with their offset, the readings and comments with the
// formula guard taken off. Every line that cannot be an entry is named with
// its line number and the reason, so the user can mend the file.
#pragma once

#include "Csv.h"

#include <cstddef>
#include <cstdint>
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

struct CsvImport {
    // Not empty: the file as a whole is not a Tidewell CSV, and nothing in
    // it is to be taken.
    std::string fileError;
    std::vector<ImportedRow> rows;
    std::vector<RefusedLine> refused;
};

// The whole file, a UTF-8 byte-order mark allowed. Records end with CR LF
// or LF alone (a spreadsheet may save either); a quoted field may span
// lines. Each row's readings pass the same checks as "Append to Log".
CsvImport readLogCsv(std::string_view text);

} // namespace tw
