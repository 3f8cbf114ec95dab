// "Calculate SI" on the Chemistry tab.
#pragma once

#include "Message.h"

#include <optional>
#include <string>

namespace tw {

class Module1;

// The four Chemistry boxes as typed.
struct ChemistryInputs {
    std::string ph;          // txtpH(2)
    std::string temp;        // txtTemp
    std::string alkalinity;  // txtTotAlk
    std::string calcium;     // txtCalHd

    bool operator==(const ChemistryInputs &) const = default;
};

// The readings' own checks, shared with "Append to Log": an empty box gives
// the missing-fields message; a box that is not a number gives a message
// naming the box. nullopt when all four are numbers.
std::optional<Message> checkReadings(const ChemistryInputs &inputs);

} // namespace tw
