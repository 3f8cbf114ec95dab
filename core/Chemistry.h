// "Calculate SI" on the Chemistry tab, and the reading checks it shares
// with the Stabilizer tab and with "Append to Log".
#pragma once

#include "Message.h"
#include "Readings.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class Module1;

// The four Chemistry boxes as typed.
using ChemistryInputs = Readings<std::string>;

// Grams to ounces, for every dose the chemistry advice names.
inline constexpr double kOuncesPerGram = 0.035273962;

// The readings' own checks, shared with "Append to Log": an empty box gives
// the missing-fields message; a box that is not a number, or a pH off the
// scale of 0 to 14, gives a message naming the box. A comma groups digits
// ("7,4" reads as 74, "1,000" as 1000); where such a reading is refused, the
// message says so and asks for a full stop as the decimal point. nullopt when all four
// are readings water can have.
std::optional<Message> checkReadings(const ChemistryInputs &inputs);

// A reading box as the user sees it: the caption beside it and its text.
struct ReadingBox {
    std::string_view caption;
    std::string_view text;
};

// The first box whose text cannot be read as a number, as a message that
// names the box and repeats what was typed (and, for a comma after the
// decimal point, asks for a full stop); nullopt when all are numbers.
std::optional<Message> firstNotNumber(std::initializer_list<ReadingBox> boxes);

// A dose scales its reading by the volume; a reading so far out of range
// that the dose would overflow a double, or that a figure the advice names
// would not read back as the number it stands for, is refused by name
// rather than shown as a figure that means nothing. Each box must already
// hold a number.
std::optional<Message> outOfRangeForDose(const ReadingBox &box, double volumeKl);

// The volume test both chemistry tabs make once VolumeKl is refreshed:
// "You need to calculate pool volume first!" while it is zero, and a
// volume below zero sends the user back to the Capacity tab.
std::optional<Message> checkVolume(const Module1 &module);

struct SiOutcome {
    std::optional<std::string> siText;  // the new text of txtSI; nullopt leaves it as it is
    Message message;                    // the one box the press shows
};

// The saturation index of one test as txtSI would show it for these
// readings ("0.50"), by the same tables and sums as "Calculate SI"; nullopt
// where checkReadings refuses them. The record is not touched.
std::optional<std::string> siFigure(const ChemistryInputs &inputs);

// The same figure for readings already read as numbers (a stored test), as
// the number its two decimals stand for: by the same tables and sums, with
// no text in between. nullopt where the texts that read as these numbers
// would be refused: a reading that is not a finite number, a pH off the
// scale.
std::optional<double> siOf(const Readings<double> &readings);

// The whole press of "Calculate SI". Every check runs before the record is
// written, so a refused press changes nothing but VolumeKl.
SiOutcome calculateSi(const ChemistryInputs &inputs, Module1 &module);

} // namespace tw
