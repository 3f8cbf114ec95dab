// The time of a test as Tidewell keeps and writes it: whole seconds since
// 1970-01-01 UTC, in the years 0001 to 9999 of the proleptic Gregorian
// calendar, written yyyy-MM-ddTHH:mm:ssZ in the log, or as a local time
// with its offset (yyyy-MM-ddTHH:mm:ss+HH:MM) in a CSV file. The one reader
// and writer of that form for every caller: the log's reads and writes, its
// one-pass scans, the CSV export and the CSV import. Any time outside those
// years has no form here, so whatever is stored reads back as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class StoredTime {
public:
    // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
    static constexpr std::int64_t kEarliest = -62135596800;
    static constexpr std::int64_t kLatest = 253402300799;

    // nullopt outside the years 0001 to 9999.
    static std::optional<StoredTime> fromSeconds(std::int64_t secondsSinceEpoch);
    // The nearest time there is: for the bounds of a span of days.
    static StoredTime clamped(std::int64_t secondsSinceEpoch);

    // "yyyy-MM-ddTHH:mm:ssZ" alone.
    static std::optional<StoredTime> parse(std::string_view text);
    // That, or the same with "+HH:MM" or "-HH:MM" in place of the Z: a
    // local time and its offset. nullopt for anything else, an impossible
    // date or time, or a time outside the years once its offset is applied.
    static std::optional<StoredTime> parseWithOffset(std::string_view text);
    // The text is a date and time of one of those forms, but outside the
    // years once its offset is applied.
    static bool isOutOfRange(std::string_view text);
    // A local "yyyy-MM-dd HH:mm:ss" (or without its seconds, or with a T)
    // and its offset from UTC ("UTC+02:00", "UTC-05:30", "UTC" alone, or
    // "+02:00"), as a spreadsheet reads and saves them; and whether such a
    // pair is outside the years.
    static std::optional<StoredTime> parseLocal(std::string_view time, std::string_view offset);
    static bool isLocalOutOfRange(std::string_view time, std::string_view offset);

    std::int64_t seconds() const { return m_seconds; }
    // The stored form; 20 characters.
    std::string text() const;
    // The local time at `offsetSeconds` from UTC, with that offset (Z when
    // it is 0), written into `out`: a long export reuses its buffer. An
    // offset that is not whole minutes is written as UTC.
    void writeLocal(int offsetSeconds, std::string &out) const;
    // The same as a spreadsheet reads a date and time, "yyyy-MM-dd HH:mm:ss",
    // and its offset apart, "UTC+02:00"; a spreadsheet takes a time with an
    // offset in it for text.
    void writeForSpreadsheet(int offsetSeconds, std::string &time, std::string &offset) const;

    bool operator==(const StoredTime &) const = default;

private:
    explicit StoredTime(std::int64_t seconds) : m_seconds(seconds) {}
    std::int64_t m_seconds = 0;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// the date of such a day count.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int &year, int &month, int &day);

} // namespace tw
