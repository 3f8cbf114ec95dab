/*
 * Converts between written times and whole seconds since 1970 UTC. The parsers share civilSeconds,
 * which checks the digits and the calendar and ignores the zone; their helpers then take the
 * offset off, and fromSeconds alone decides whether the result lies in the years kept. Keeping
 * those two steps apart lets the out-of-range questions tell a well-formed time outside the years
 * from a malformed one. Writing goes the other way, through civilFromDays, into a template of
 * zeros that put fills in.
 */
#include "StoredTime.h"

namespace tw {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds down where plain division rounds towards zero. Second -1 is in day -1 (1969-12-31), not
// day 0; b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Does not check the length: the caller must know that text reaches at + count. After a failure,
// value holds only the digits read so far.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; civilSeconds tests it first in the same
// condition.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The date and time of "yyyy-MM-ddTHH:mm:ss" at the start of `text`, as
// seconds since the epoch read as UTC.
std::optional<std::int64_t> civilSeconds(std::string_view text)
{
    // The size test comes first so that the fixed positions can be read. Whatever follows the 19th
    // character is left to the caller to judge.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day)
        || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute)
        || !digits(text, 17, 2, second))
        return std::nullopt;
    // Year 0000 passes here on purpose of the offset: 0000-12-31T23:00:00-02:00 is 01:00 on
    // 0001-01-01 in UTC. fromSeconds refuses those that stay outside. A second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Overwrites count characters from right to left, padding with zeros; the text must already be
// long enough. put(text, 5, 3, 2) writes "03" at positions 5 and 6.
void put(std::string &text, std::size_t at, int value, int count)
{
    for (int d = count - 1; d >= 0; --d, value /= 10)
        text[at + std::size_t(d)] = char('0' + value % 10);
}

} // namespace

std::int64_t daysFromCivil(int year, int month, int day)
{
    // The year is taken to begin on 1 March, so that a leap day falls at its end and the month
    // lengths follow one formula. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 4 x 146097 + 135080 - 719468 = 0.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // Takes the leap days out of the day count before dividing by 365. Day 0 has doe 135080:
    // (135080 - 92 + 3 - 0) / 365 = 369, which with era 4 and the January carry below gives 1970.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::optional<StoredTime> StoredTime::fromSeconds(std::int64_t secondsSinceEpoch)
{
    if (secondsSinceEpoch < kEarliest || secondsSinceEpoch > kLatest)
        return std::nullopt;
    return StoredTime(secondsSinceEpoch);
}

StoredTime StoredTime::clamped(std::int64_t secondsSinceEpoch)
{
    return StoredTime(secondsSinceEpoch < kEarliest ? kEarliest
                      : secondsSinceEpoch > kLatest ? kLatest
                                                    : secondsSinceEpoch);
}

std::optional<StoredTime> StoredTime::parse(std::string_view text)
{
    if (text.size() != 20 || text[19] != 'Z')
        return std::nullopt;
    const std::optional<std::int64_t> utc = civilSeconds(text);
    return utc ? fromSeconds(*utc) : std::nullopt;
}

namespace {

// Seconds since the epoch of either form, whatever the year.
std::optional<std::int64_t> anySeconds(std::string_view text)
{
    // The length picks the form: 20 characters must end in Z, 25 must end in an offset.
    if (text.size() == 20)
        return text[19] == 'Z' ? civilSeconds(text) : std::nullopt;
    if (text.size() != 25)
        return std::nullopt;
    const std::optional<std::int64_t> local = civilSeconds(text);
    const char sign = text[19];
    int hours, minutes;
    if (!local || (sign != '+' && sign != '-') || text[22] != ':' || !digits(text, 20, 2, hours)
        || !digits(text, 23, 2, minutes) || hours > 18 || minutes > 59)
        return std::nullopt;
    // A local time is ahead of UTC by its offset, so the offset is subtracted: 12:00:00+02:00 is
    // 10:00:00 UTC, and 12:00:00-05:30 is 17:30:00.
    return *local - (hours * 60 + minutes) * 60 * (sign == '-' ? -1 : 1);
}

} // namespace

std::optional<StoredTime> StoredTime::parseWithOffset(std::string_view text)
{
    const std::optional<std::int64_t> utc = anySeconds(text);
    return utc ? fromSeconds(*utc) : std::nullopt;
}

namespace {

// "UTC", "UTC+HH:MM", "+HH:MM" and the like as seconds east of UTC.
std::optional<std::int64_t> offsetSeconds(std::string_view text)
{
    if (text.substr(0, 3) == "UTC" || text.substr(0, 3) == "GMT")
        text.remove_prefix(3);
    // An empty offset counts as UTC, whether nothing was given or only the prefix was taken off.
    if (text.empty() || text == "Z")
        return 0;
    int hours, minutes;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':'
        || !digits(text, 1, 2, hours) || !digits(text, 4, 2, minutes) || hours > 18 || minutes > 59)
        return std::nullopt;
    return (hours * 60 + minutes) * 60 * (text[0] == '-' ? -1 : 1);
}

std::optional<std::int64_t> anyLocalSeconds(std::string_view time, std::string_view offset)
{
    std::string text(time);
    if (text.size() == 16)
        text += ":00";   // a spreadsheet may save it without its seconds
    if (text.size() != 19)
        return std::nullopt;
    if (text[10] == ' ')
        text[10] = 'T';
    const std::optional<std::int64_t> local = civilSeconds(text);
    const std::optional<std::int64_t> east = offsetSeconds(offset);
    if (!local || !east)
        return std::nullopt;
    return *local - *east;
}

} // namespace

std::optional<StoredTime> StoredTime::parseLocal(std::string_view time, std::string_view offset)
{
    const std::optional<std::int64_t> utc = anyLocalSeconds(time, offset);
    return utc ? fromSeconds(*utc) : std::nullopt;
}

bool StoredTime::isLocalOutOfRange(std::string_view time, std::string_view offset)
{
    const std::optional<std::int64_t> utc = anyLocalSeconds(time, offset);
    // False for a malformed pair too, so false alone does not mean that parseLocal will succeed.
    return utc && !fromSeconds(*utc);
}

bool StoredTime::isOutOfRange(std::string_view text)
{
    const std::optional<std::int64_t> utc = anySeconds(text);
    return utc && !fromSeconds(*utc);
}

std::string StoredTime::text() const
{
    std::string out;
    writeLocal(0, out);
    return out;
}

void StoredTime::writeLocal(int offsetSeconds, std::string &out) const
{
    // An offset with seconds in it (a zone's local mean time, before it
    // kept standard time) has no "+HH:MM": cut to the minute, the time
    // would read back seconds off. Such a time is written in UTC.
    if (offsetSeconds % 60 != 0)
        offsetSeconds = 0;
    std::int64_t local = m_seconds + offsetSeconds;
    std::int64_t days = floorDiv(local, kSecondsPerDay);
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    if (year < 1 || year > 9999) {
        // The first or last hours there are: only UTC has four digits for them.
        offsetSeconds = 0;
        local = m_seconds;
        days = floorDiv(local, kSecondsPerDay);
        civilFromDays(days, year, month, day);
    }
    // Because the day was rounded down, this is 0 to 86399 for times before 1970 as well.
    const std::int64_t second = local - days * kSecondsPerDay;
    // Written digit by digit: a million rows would spend a second in printf.
    out.assign("0000-00-00T00:00:00");
    put(out, 0, year, 4);
    put(out, 5, month, 2);
    put(out, 8, day, 2);
    put(out, 11, int(second / 3600), 2);
    put(out, 14, int(second / 60 % 60), 2);
    put(out, 17, int(second % 60), 2);
    if (offsetSeconds == 0) {
        out += 'Z';
        return;
    }
    // The sign is written apart, so the division works on a positive number: -19800 seconds gives
    // 330 minutes and "-05:30".
    const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    out += offsetSeconds < 0 ? "-00:00" : "+00:00";
    put(out, 20, minutes / 60, 2);
    put(out, 23, minutes % 60, 2);
}

void StoredTime::writeForSpreadsheet(int offsetSeconds, std::string &time, std::string &offset) const
{
    writeLocal(offsetSeconds, time);
    // The first or last hours there are come out in UTC: the offset tells.
    const std::string_view zone = std::string_view(time).substr(19);
    // zone is a view into time, so it must be copied into offset before time is cut to 19
    // characters. The two outputs must be different strings.
    offset.assign("UTC");
    offset.append(zone == "Z" ? std::string_view("+00:00") : zone);
    time.resize(19);
    time[10] = ' ';
}

} // namespace tw
