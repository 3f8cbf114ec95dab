// The balance tables: factors of the saturation index and the advice that
// goes with each reading. Every row of a table is tested and the last row
// that holds wins, so overlapping bounds (calcium 300) resolve the same way
// every time.
#include "BalanceTables.h"
#include "Chemistry.h"
#include "Module1.h"

#include <cstddef>
#include <limits>
#include <string>

namespace tw {

namespace {

// Picks which advice sentence a Rate method builds. The switches on it list all three values and
// have no default, so a new value needs a case in each of them.
enum class Verdict { TooLow, Ok, TooHigh };

// One table line: a test on the reading and what follows when it holds. Tables fill it by
// position, so the order of the two fields matters.
template <typename Outcome>
struct Row {
    // A plain function pointer, so the tests in the tables must be lambdas that capture nothing.
    bool (*holds)(double reading);
    Outcome outcome;
};

// The outcome of the last row whose test holds; nullptr when none does.
template <typename Outcome, std::size_t N>
const Outcome *lastMatch(const Row<Outcome> (&rows)[N], double reading)
{
    // Stays null when no test holds, as with NaN, for which all the comparisons in these tables
    // are false. Otherwise it points into the table itself, which lives as long as the program.
    const Outcome *match = nullptr;
    // No early exit on a match: a later row must be able to replace an earlier one, so the order
    // of overlapping rows decides the result.
    for (const Row<Outcome> &row : rows) {
        if (row.holds(reading))
            match = &row.outcome;
    }
    return match;
}

// The caller has made sure every reading is a number; empty counts as 0.
double numberOf(const LooseValue &value)
{
    // Whatever toNumber cannot turn into a number also becomes 0 and lands in a table's lowest
    // row; a calcium reading of 0 gives factor 0.3 and a suggested rise of 200 ppm.
    return value.toNumber().value_or(0.0);
}

// The index factor and the verdict share a row, so one lookup settles both and they cannot come
// from different bands.
struct Banded {
    double factor;
    Verdict verdict;
};

// The ok band runs from 200 to 400 inclusive. RateCalciumHardness repeats those two limits as
// literals, so moving the band means changing both places. A reading of 299 gives 2.1, while 300
// holds in two rows and takes the later one, 2.2.
const Row<Banded> kCalciumRows[] = {
    {[](double h) { return h <= 5; }, {0.3, Verdict::TooLow}},
    {[](double h) { return 5 < h && h <= 25; }, {1.0, Verdict::TooLow}},
    {[](double h) { return 25 < h && h <= 50; }, {1.3, Verdict::TooLow}},
    {[](double h) { return 50 < h && h <= 75; }, {1.5, Verdict::TooLow}},
    {[](double h) { return 75 < h && h <= 100; }, {1.6, Verdict::TooLow}},
    {[](double h) { return 100 < h && h <= 150; }, {1.8, Verdict::TooLow}},
    {[](double h) { return 150 < h && h < 200; }, {1.9, Verdict::TooLow}},
    {[](double h) { return 200 <= h && h <= 300; }, {2.1, Verdict::Ok}},
    {[](double h) { return 300 <= h && h <= 400; }, {2.2, Verdict::Ok}},
    {[](double h) { return 400 < h && h <= 800; }, {2.5, Verdict::TooHigh}},
    {[](double h) { return h > 800; }, {2.6, Verdict::TooHigh}},
};

// The ok band is 80 to 120 inclusive, limits that RateTotalAlkalinity repeats as literals. The
// rows on either side of 80 have the same factor, 2, and are separate only because the verdict
// changes there.
const Row<Banded> kAlkalinityRows[] = {
    {[](double a) { return a <= 5; }, {0.7, Verdict::TooLow}},
    {[](double a) { return 5 < a && a <= 25; }, {1.4, Verdict::TooLow}},
    {[](double a) { return 25 < a && a <= 50; }, {1.7, Verdict::TooLow}},
    {[](double a) { return 50 < a && a <= 75; }, {1.9, Verdict::TooLow}},
    {[](double a) { return 75 < a && a < 80; }, {2, Verdict::TooLow}},
    {[](double a) { return 80 <= a && a <= 100; }, {2, Verdict::Ok}},
    {[](double a) { return 100 < a && a <= 120; }, {2.2, Verdict::Ok}},
    {[](double a) { return 120 < a && a <= 200; }, {2.3, Verdict::TooHigh}},
    {[](double a) { return 200 < a && a <= 300; }, {2.5, Verdict::TooHigh}},
    {[](double a) { return 300 < a && a <= 400; }, {2.6, Verdict::TooHigh}},
    {[](double a) { return 400 < a && a <= 800; }, {2.9, Verdict::TooHigh}},
    {[](double a) { return a > 800; }, {3, Verdict::TooHigh}},
};

// Each band leaves out its lower bound and includes its upper one, so neighbours meet without gap
// or overlap: 84 gives 0.7 and 84.5 gives 0.8. There is no verdict here, only the factor.
const Row<double> kTemperatureRows[] = {
    {[](double t) { return t <= 32; }, 0},
    {[](double t) { return 32 < t && t <= 37; }, 0.1},
    {[](double t) { return 37 < t && t <= 46; }, 0.2},
    {[](double t) { return 46 < t && t <= 53; }, 0.3},
    {[](double t) { return 53 < t && t <= 60; }, 0.4},
    {[](double t) { return 60 < t && t <= 66; }, 0.5},
    {[](double t) { return 66 < t && t <= 76; }, 0.6},
    {[](double t) { return 76 < t && t <= 84; }, 0.7},
    {[](double t) { return 84 < t && t <= 94; }, 0.8},
    {[](double t) { return 94 < t && t <= 105; }, 0.9},
    {[](double t) { return t > 105; }, 1},
};

// A pH row: its verdict and the amount for g gallons. Both sides work from
// the gallons in tens of thousands; the too-low amounts are in pounds, the
// too-high ones in ounces.
struct PhOutcome {
    Verdict verdict;
    // Null in the ok row, so it may be called only after the verdict has turned out too low or too
    // high.
    double (*amount)(double gallons);
};

// For 20,000 gallons, pH 7.0 gives 2 * 3 = 6 pounds, pH 7.3 gives 2 * 2 * 0.3 = 1.2 pounds and pH
// 7.9 gives 2 * 1.5 = 3 ounces. Exactly 7.5 is left out by the rows on both sides, so without the
// last row it would match nothing and get no advice.
const Row<PhOutcome> kPhRows[] = {
    // 7.2 itself is too low: the rows on both sides of it say so.
    {[](double p) { return 7.2 <= p && p < 7.5; },
     {Verdict::TooLow, [](double g) { return g / 10000 * 2 * 0.3; }}},
    {[](double p) { return p < 7.2; }, {Verdict::TooLow, [](double g) { return g / 10000 * 3; }}},
    {[](double p) { return 7.5 < p && p <= 7.8; },
     {Verdict::TooHigh, [](double g) { return g / 10000 * 1.25; }}},
    {[](double p) { return 7.8 < p && p <= 8; },
     {Verdict::TooHigh, [](double g) { return g / 10000 * 1.5; }}},
    {[](double p) { return 8 < p && p <= 8.4; },
     {Verdict::TooHigh, [](double g) { return g / 10000 * 2.5; }}},
    {[](double p) { return p > 8.4; }, {Verdict::TooHigh, [](double g) { return g / 10000 * 3; }}},
    {[](double p) { return p == 7.5; }, {Verdict::Ok, nullptr}},
};

// A calcium or alkalinity dose in ounces: `grams` per kilolitre for each
// 10 ppm of the change, computed in this order so the last digits agree.
double doseOunces(double ppm, double volumeKl, double grams)
{
    double dose = ppm / 10;
    dose = dose * volumeKl;
    dose = dose * grams;
    dose = dose * kOuncesPerGram;
    return dose / 10;
}

// Begins with the full stop that ends the dose sentence, so the text put before it must not bring
// its own.
const char *const kPhClosing =
    ".  Do this and test your water after 12 hours before following any other suggestions.";

// NaN rather than 0, because 0 is a genuine factor in the temperature table.
constexpr double kNoFactor = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Reads the same table as RateCalciumHardness but touches no record, so it suits callers that have
// plain numbers; a changed row alters both results.
double calciumFactor(double ppm)
{
    const Banded *row = lastMatch(kCalciumRows, ppm);
    return row ? row->factor : kNoFactor;
}

double alkalinityFactor(double ppm)
{
    const Banded *row = lastMatch(kAlkalinityRows, ppm);
    return row ? row->factor : kNoFactor;
}

double temperatureFactor(double fahrenheit)
{
    const double *factor = lastMatch(kTemperatureRows, fahrenheit);
    return factor ? *factor : kNoFactor;
}

// Looks the reading up once, then stores the factor and builds the advice from that row. The dose
// depends on VolumeKl, which has to be filled in beforehand.
void Module1::RateCalciumHardness()
{
    const double h = numberOf(record.CalciumText);
    const Banded *row = lastMatch(kCalciumRows, h);
    // Without a matching row the record keeps its earlier factor and advice.
    if (!row)
        return;
    record.CalciumFactor = LooseValue::number(row->factor);

    std::string advice;
    switch (row->verdict) {
    case Verdict::TooLow: {
        // Enough to reach the bottom of the ok band, and the text names that rise.
        const double dose = doseOunces(200 - h, numberOf(record.VolumeKl), 15);
        advice = "Calcium hardness is too low!  You'll need to add " + generalForm(dose)
            + " oz of calcium chloride to raise your calcium hardness by " + generalForm(200 - h)
            + " ppm.";
        break;
    }
    case Verdict::Ok:
        advice = "Calcium hardness is ok.";
        break;
    // Measured from 400, the top of the ok band: a reading of 450 asks for a drop of 50 ppm. The
    // remedy is dilution, so no dose is worked out.
    case Verdict::TooHigh:
        advice = "Calcium hardness is too high!  You'll need to dilute some of your pool water "
                 "to lower your calcium hardness by "
            + generalForm(h - 400) + " ppm.";
        break;
    }
    record.CalciumAdvice = LooseValue::text(std::move(advice));
}

void Module1::RateTotalAlkalinity()
{
    const double a = numberOf(record.AlkalinityText);
    const Banded *row = lastMatch(kAlkalinityRows, a);
    if (!row)
        return;
    record.AlkalinityFactor = LooseValue::number(row->factor);

    const double kl = numberOf(record.VolumeKl);
    std::string advice;
    switch (row->verdict) {
    // The rise aims at 80, the bottom of the ok band: a reading of 60 asks for 20 ppm.
    case Verdict::TooLow:
        advice = "Total alkalinity is too low!  You'll need to add "
            + fixedForm(doseOunces(80 - a, kl, 14))
            + " oz of sodium bicarbonate to raise your total alkalinity by " + generalForm(80 - a)
            + " ppm.";
        break;
    case Verdict::Ok:
        advice = "Total alkalinity is ok.";
        break;
    // The drop aims at 120, the top of the ok band: a reading of 150 asks for 30 ppm.
    case Verdict::TooHigh:
        advice = "Total alkalinity is too high!  You'll need to add "
            + fixedForm(doseOunces(a - 120, kl, 2))
            + " oz of sodium bisulfate to lower your total alkalinity by " + generalForm(a - 120)
            + " ppm.";
        break;
    }
    record.AlkalinityAdvice = LooseValue::text(std::move(advice));
}

void Module1::RateTemperature()
{
    // The test is on the pointer, not the factor, so the 0 for 32 degrees and below is still
    // stored.
    if (const double *factor = lastMatch(kTemperatureRows, numberOf(record.TempText)))
        record.TempFactor = LooseValue::number(*factor);
}

// Stores advice only, no factor. Its amounts are worked out from the gallons in VolumeText, unlike
// the calcium and alkalinity doses, which use VolumeKl.
void Module1::RatePh()
{
    const double p = numberOf(record.PhText);
    const PhOutcome *row = lastMatch(kPhRows, p);
    if (!row)
        return;

    std::string advice;
    switch (row->verdict) {
    // The change named is the distance to 7.5, the single ok value, while the amount depends on
    // the row alone: 7.2 and 7.4 get the same dose but name rises of 0.3 and 0.1.
    case Verdict::TooLow:
        advice = "Your pH is too low!  You'll need to add "
            + fixedForm(row->amount(numberOf(record.VolumeText)))
            + "lb of sodium bicarbonate to raise your pH by " + generalForm(7.5 - p) + kPhClosing;
        break;
    case Verdict::Ok:
        advice = "pH is ok.";
        break;
    case Verdict::TooHigh:
        advice = "Your pH is too high!  You'll need to add "
            + fixedForm(row->amount(numberOf(record.VolumeText)))
            + " oz of sodium bisulfate to lower your pH by " + generalForm(p - 7.5) + kPhClosing;
        break;
    }
    record.PhAdvice = LooseValue::text(std::move(advice));
}

} // namespace tw
