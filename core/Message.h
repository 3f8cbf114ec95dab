// A message box as the calculations describe it; the UI shows it.
#pragma once

#include <string>

namespace tw {

struct Message {
    enum class Icon { None, Error };
    std::string text;
    std::string title;   // empty: the application title
    Icon icon = Icon::None;

    bool operator==(const Message &) const = default;
};

inline const char *const kAppTitle = "Tidewell";
inline const char *const kMissingFieldsText =
    "Please ensure you fill in all fields before clicking on 'Calculate'.";
inline const char *const kMissingFieldsTitle = "Error!";

// The one refusal of an empty input box.
inline Message missingFieldsMessage()
{
    return {kMissingFieldsText, kMissingFieldsTitle, Message::Icon::None};
}

} // namespace tw
