// "Calculate volume" on the Capacity tab.
#pragma once

#include "Message.h"

#include <optional>
#include <string>

namespace tw {

class Module1;

// The four Capacity boxes as typed.
struct CapacityInputs {
    std::string shallow;  // txtShallow(1)
    std::string deep;     // txtDeep(0)
    std::string length;   // txtLen(0)
    std::string width;    // txtWid(2)
};

// What the tab shows afterwards.
struct CapacityResult {
    // txtLen(1) and txtWid(0) on the Resurfacing tab: always rewritten, even
    // when the calculation then stops.
    std::string resurfacingLength;
    std::string resurfacingWidth;
    // The new txtResult text; nullopt leaves the box as it was.
    std::optional<std::string> volume;
    // A refusal to show; when set, the record is unchanged.
    std::optional<Message> message;
};

// Reads the boxes by the leading-number reading, refuses an empty box, and
// otherwise stores the dimensions, the shape factor and the volume text in
// the record. Depths whose rounded average does not fit a 16-bit integer,
// and dimensions whose product is not a finite number, are refused with a
// message and change nothing.
CapacityResult calculateVolume(const CapacityInputs &boxes, Module1 &module);

inline const char *const kDepthOutOfRangeText =
    "The shallow end and deep end depths you entered are too large to work out an average "
    "depth. Please check both depths and try again.";
inline const char *const kVolumeOutOfRangeText =
    "The pool measurements you entered are too large to work out a volume. Please check the "
    "length, width and depths and try again.";

} // namespace tw
