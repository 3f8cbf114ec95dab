// A strict RFC 4180 reader for the tests: records end with CR LF, a field is
// either bare (no comma, quote, CR or LF) or quoted with inner quotes
// doubled. Anything else is a malformed file, and the reader says so.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tw::test {

using CsvRecords = std::vector<std::vector<std::string>>;

inline std::optional<CsvRecords> readCsv(const std::string &text)
{
    CsvRecords records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return std::nullopt;                    // unterminated quote
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    return std::nullopt;                    // quote inside a bare field
                field += text[i++];
            }
        }
        if (i < n && text[i] == ',') {
            record.push_back(std::move(field));
            field.clear();
            ++i;
            continue;
        }
        if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            i += 2;
            continue;
        }
        return std::nullopt;                                // bare CR or LF, or junk after a quote
    }
    if (!record.empty() || !field.empty())
        return std::nullopt;                                // last record without CR LF
    return records;
}

} // namespace tw::test
