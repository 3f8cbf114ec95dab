// The rules every entry of the log keeps, whichever way it comes in
// (Append, Edit entry, Import, Restore): its readings are readings water can
// have (checkReadings, Chemistry.h), its time is not later than a few
// minutes from now, and its comment is at most 10,000 characters long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

// Characters as the comment box counts them: UTF-16 code units.
inline constexpr std::size_t kCommentLimit = 10000;

// How far ahead of this computer's clock a time may be: the clock of the
// phone or watch the time was read from may run a few minutes fast.
inline constexpr std::int64_t kFutureToleranceSeconds = 5 * 60;

// The length of a UTF-8 comment in UTF-16 code units (a byte that is no
// UTF-8 counts as one).
std::size_t commentLength(std::string_view utf8);

// A test at `testedAt` cannot have been made by `now` (both seconds since
// the epoch, UTC).
constexpr bool isInTheFuture(std::int64_t testedAt, std::int64_t now)
{
    return testedAt > now + kFutureToleranceSeconds;
}

} // namespace tw
