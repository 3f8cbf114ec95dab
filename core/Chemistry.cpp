#include "Chemistry.h"

#include "BalanceTables.h"
#include "LooseValue.h"
#include "Module1.h"

#include <cmath>

namespace tw {

namespace {

std::string quoted(std::string_view caption, std::string_view text)
{
    return "The " + std::string(caption) + " box holds \"" + std::string(text) + "\"";
}

// The captions of the boxes, as the user reads them on the tab.
constexpr std::string_view kPh = "pH";
constexpr std::string_view kTemp = "Temp";
constexpr std::string_view kAlkalinity = "Total Alkalinity";
constexpr std::string_view kCalcium = "Calcium hardness";

// The pH scale: no water reads outside it.
constexpr double kLowestPh = 0;
constexpr double kHighestPh = 14;

// Whether a figure written in the general number form reads back: its 15
// digits can round past the largest double.
bool readsBack(double figure)
{
    return parseNumber(generalForm(figure)).has_value();
}

// A reading typed with a comma for the decimal point, as it was meant:
// "7,4" is 7.4 and "1.000,5" is 1000.5. nullopt unless the text has one
// comma, between digits, and reads as a number that way.
std::optional<std::string> decimalCommaMeant(std::string_view text)
{
    const auto comma = text.find(',');
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == text.size()
        || text.find(',', comma + 1) != std::string_view::npos || !isDigit(text[comma - 1])
        || !isDigit(text[comma + 1]))
        return std::nullopt;
    std::string meant;
    for (const char c : text) {
        if (c == ',')
            meant += '.';
        else if (c != '.')
            meant += c;
    }
    if (!parseNumber(meant))
        return std::nullopt;
    const auto first = meant.find_first_not_of(' ');
    return meant.substr(first, meant.find_last_not_of(' ') - first + 1);
}

// What the refusal of a reading with a comma asks for.
std::string useAFullStop(std::string_view example)
{
    return " Please use a full stop for the decimal point (for example " + std::string(example)
        + ") and try again.";
}

} // namespace

std::optional<Message> firstNotNumber(std::initializer_list<ReadingBox> boxes)
{
    for (const ReadingBox &box : boxes) {
        if (parseNumber(box.text))
            continue;
        // A comma after the decimal point ("1.000,5") is no digit grouping.
        if (const auto meant = decimalCommaMeant(box.text))
            return Message{quoted(box.caption, box.text)
                               + ", which cannot be read as a number: a comma only groups the "
                                 "digits before the decimal point."
                               + useAFullStop(*meant),
                           kAppTitle, Message::Icon::None};
        return Message{quoted(box.caption, box.text)
                           + ", which cannot be read as a number. Please type the reading as "
                             "a plain number, with no unit or other words, and try again.",
                       kAppTitle, Message::Icon::None};
    }
    return std::nullopt;
}

std::optional<Message> outOfRangeForDose(const ReadingBox &box, double volumeKl)
{
    // Every dose formula multiplies at most (|reading| + 400) by the volume
    // and by 15 before it shrinks again; if that bound is finite, so is each
    // step of the dose. Every rise or fall the advice names is at most that
    // same |reading| + 400, and rounding to 15 digits never makes a smaller
    // figure larger, so if the bound reads back, so does each figure.
    const double reading = parseNumber(box.text).value_or(0.0);
    const double bound = std::abs(reading) + 400;
    if (readsBack(bound) && std::isfinite(bound * std::abs(volumeKl) * 15))
        return std::nullopt;
    return Message{quoted(box.caption, box.text)
                       + ", which is too far out of range to work out a dose for your pool. "
                         "Please check the reading and try again.",
                   kAppTitle, Message::Icon::None};
}

std::optional<Message> checkVolume(const Module1 &module)
{
    const LooseValue &kl = module.record.VolumeKl;
    if (kl.equalsText("") || kl.equalsText("0"))
        return Message{"You need to calculate pool volume first!", kAppTitle, Message::Icon::None};
    // The Capacity tab shows what negative dimensions give; a dose for it
    // would be negative too.
    if (kl.toNumber().value_or(0.0) < 0)
        return Message{"The pool volume is " + module.record.VolumeText.toText()
                           + " gallons, and a pool cannot hold less than no water. Please check "
                             "the length, width and depths on the Capacity tab and calculate the "
                             "volume again.",
                       kAppTitle, Message::Icon::None};
    return std::nullopt;
}

std::optional<Message> checkReadings(const ChemistryInputs &inputs)
{
    if (inputs.ph.empty() || inputs.temp.empty() || inputs.alkalinity.empty()
        || inputs.calcium.empty())
        return missingFieldsMessage();
    if (auto refusal = firstNotNumber({{kPh, inputs.ph},
                                       {kTemp, inputs.temp},
                                       {kAlkalinity, inputs.alkalinity},
                                       {kCalcium, inputs.calcium}}))
        return refusal;
    // Mostly a missed full stop ("74" for 7.4): rated, it would get a dose.
    const double ph = *parseNumber(inputs.ph);
    if ((ph < kLowestPh || ph > kHighestPh) && inputs.ph.find(',') != std::string::npos)
        return Message{quoted(kPh, inputs.ph) + ": a comma only groups digits, so this reads as "
                           + generalForm(ph) + ", outside the pH scale of 0 to 14."
                           + useAFullStop(decimalCommaMeant(inputs.ph).value_or("7.4")),
                       kAppTitle, Message::Icon::None};
    if (ph < kLowestPh || ph > kHighestPh)
        return Message{quoted(kPh, inputs.ph)
                           + ", which is outside the pH scale of 0 to 14. Please check the reading "
                             "and try again.",
                       kAppTitle, Message::Icon::None};
    return std::nullopt;
}

namespace {

// The index before txtSI rounds it, summed in this order so that the last
// digits agree wherever it is worked out.
double unroundedIndex(double calciumFactor, double alkalinityFactor, double tempFactor, double ph)
{
    double si = calciumFactor;
    si = si + alkalinityFactor;
    si = si + tempFactor;
    si = si + ph;
    return si - 12.1;
}

// Steps that write the record: the readings, the four ratings, and the index
// as txtSI shows it.
void rateAndSum(const ChemistryInputs &inputs, Module1 &module)
{
    PoolRecord &record = module.record;
    record.CalciumText = LooseValue::text(inputs.calcium);
    record.AlkalinityText = LooseValue::text(inputs.alkalinity);
    record.PhText = LooseValue::text(inputs.ph);
    record.TempText = LooseValue::text(inputs.temp);

    module.RateCalciumHardness();
    module.RateTotalAlkalinity();
    module.RateTemperature();
    module.RatePh();

    auto operand = [](const LooseValue &value) { return value.toNumber().value_or(0.0); };
    const double si = unroundedIndex(operand(record.CalciumFactor), operand(record.AlkalinityFactor),
                                     operand(record.TempFactor), operand(record.PhText));
    record.SiText = LooseValue::text(fixedForm(si));
}

} // namespace

std::optional<std::string> siFigure(const ChemistryInputs &inputs)
{
    if (checkReadings(inputs))
        return std::nullopt;
    // A record of its own: the doses need no volume, and nothing the user
    // has on the tabs is touched.
    Module1 scratch;
    rateAndSum(inputs, scratch);
    return scratch.record.SiText.toText();
}

std::optional<double> siOf(const Readings<double> &readings)
{
    for (double Readings<double>::*field : kReadingFields<double>) {
        if (!std::isfinite(readings.*field))
            return std::nullopt;
    }
    if (readings.ph < kLowestPh || readings.ph > kHighestPh)
        return std::nullopt;
    return fixedValue(unroundedIndex(calciumFactor(readings.calcium),
                                     alkalinityFactor(readings.alkalinity),
                                     temperatureFactor(readings.temp), readings.ph));
}

SiOutcome calculateSi(const ChemistryInputs &inputs, Module1 &module)
{
    PoolRecord &record = module.record;

    // The volume may have changed on the Capacity tab since the last press.
    module.ConvertVolumeToKl();

    if (inputs.ph.empty() || inputs.temp.empty() || inputs.calcium.empty()
        || inputs.alkalinity.empty())
        return {std::nullopt, missingFieldsMessage()};

    if (auto refusal = checkVolume(module))
        return {std::nullopt, *refusal};

    // Refuse before the tables run, so a refused press leaves the record
    // and txtSI as they were.
    if (auto refusal = checkReadings(inputs))
        return {std::nullopt, *refusal};
    const double kl = record.VolumeKl.toNumber().value_or(0.0);
    for (const ReadingBox &box :
         {ReadingBox{kCalcium, inputs.calcium}, ReadingBox{kAlkalinity, inputs.alkalinity}}) {
        if (auto refusal = outOfRangeForDose(box, kl))
            return {std::nullopt, *refusal};
    }

    rateAndSum(inputs, module);

    // The verdict follows the two decimals on screen, not the unrounded index.
    const double shown = record.SiText.toNumber().value_or(0.0);
    Message message;
    if (shown < -0.5) {
        message.text = "SI too low! Follow suggestions below to raise SI to between -0.5 and 0.5.  "
                       "Remember to always consult your local pool professional for final answers "
                       "and suggestions!";
        message.title = "SI too low!";
    } else if (shown > 0.5) {
        message.text = "SI too high!  Follow suggestions below to raise SI to between -0.5 and "
                       "0.5.  Remember to always consult your local pool professional for final "
                       "answers and suggestions!";
        message.title = "SI too high!";
    } else {
        message.text = "SI is ok.";
        message.title = "SI is ok";
    }
    const std::string pair = "\r\n\r\n";
    message.text += pair + record.PhAdvice.toText() + pair + record.CalciumAdvice.toText() + pair
        + record.AlkalinityAdvice.toText();

    return {record.SiText.toText(), message};
}

} // namespace tw
