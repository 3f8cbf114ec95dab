// The pool shapes the volume calculation knows, and how a shape typed or
// picked in the Options dialog becomes the record's PoolShape.
#pragma once

#include "Message.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class Module1;

// Most common first; this is the order the Options dialog lists them in.
inline constexpr std::array<std::string_view, 5> kPoolShapes = {
    "Rectangle", "Round/Oval", "Kidney", "Lazy", "Other"};

// The shape a typed text names: blanks around it and letter case do not
// count. Returns the shape's exact spelling, "" for a text with nothing but
// blanks (no shape), and nullopt for a text that names no shape.
std::optional<std::string> matchPoolShape(std::string_view typed);

// The refusal of a text that names no shape; it lists the five.
Message unknownShapeMessage();

// OK of the Options dialog: sets PoolShape to the shape the text names
// (empty for no shape) and returns nothing, or leaves PoolShape as it was
// and returns the refusal. Nothing is recomputed: the shape counts from the
// next volume calculation.
std::optional<Message> submitPoolShape(std::string_view typed, Module1 &module);

} // namespace tw
