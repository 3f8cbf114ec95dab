/*
 * Turns a typed text into one of the names in kPoolShapes and stores it in the record.
 * submitPoolShape acts on the three outcomes of matchPoolShape: a name is stored, an empty string
 * clears PoolShape, and nullopt leaves the record alone and returns the refusal.
 */
#include "PoolShape.h"

#include "Module1.h"

namespace tw {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char lowerAscii(char c)
{
    // Only A to Z are folded, whatever the locale; other bytes must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::string> matchPoolShape(std::string_view typed)
{
    const std::string_view text = trimBlanks(typed);
    if (text.empty())
        return std::string();
    for (std::string_view shape : kPoolShapes)
        if (equalsIgnoringCase(text, shape))
            return std::string(shape);
    return std::nullopt;
}

Message unknownShapeMessage()
{
    std::string list;
    for (std::string_view shape : kPoolShapes) {
        if (!list.empty())
            list += ", ";
        list += shape;
    }
    return {"That is not a pool shape this program knows. Please choose one of these: " + list
                + ".\n\nLeave the box empty if you would rather not name a shape.",
            "Pool shape", Message::Icon::None};
}

std::optional<Message> submitPoolShape(std::string_view typed, Module1 &module)
{
    const std::optional<std::string> shape = matchPoolShape(typed);
    if (!shape)
        return unknownShapeMessage();
    // What is stored is the spelling from kPoolShapes, not the typed one: " KIDNEY " becomes
    // "Kidney". Code that compares PoolShape can therefore rely on exact names.
    module.record.PoolShape = shape->empty() ? LooseValue() : LooseValue::text(*shape);
    return std::nullopt;
}

} // namespace tw
