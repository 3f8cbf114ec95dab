// "Calculate" on the Resurfacing tab.
#pragma once

#include "Message.h"

#include <optional>
#include <string>

namespace tw {

class Module1;

struct ResurfacingResult {
    // txtSurfaceArea and txtRes; both nullopt (boxes left as they were)
    // exactly when `message` is set.
    std::optional<std::string> surfaceArea;
    std::optional<std::string> paint;
    std::optional<Message> message;
};

// Surface area and gallons of paint for two coats, from the length and width
// the last volume calculation stored (the tab's own boxes are not read).
ResurfacingResult calculateResurfacing(Module1 &module);

inline const char *const kSurfaceOutOfRangeText =
    "The pool's length and width from the last volume calculation are too large to work out a "
    "surface area. Please check them on the Capacity tab and calculate the volume again.";

} // namespace tw
