/*
 * Turns three typed readings and the pool's volume into one message: a refusal or the stabilizer
 * advice. The checks run from empty boxes to non-numbers, then the chlorine and pH gates, then the
 * volume, and the first that fails ends the press. Past the gates the volume is converted afresh,
 * and the dose is worked out from it.
 */
#include "Stabilizer.h"

#include "Chemistry.h"
#include "LooseValue.h"
#include "Module1.h"

namespace tw {

namespace {

constexpr std::string_view kChlorine = "Chlorine";
constexpr std::string_view kPh = "pH";
constexpr std::string_view kStabilizer = "Current Stabilizer Level";

constexpr double kTargetPpm = 20;
constexpr double kGramsPerKl = 15;

} // namespace

Message calculateStabilizer(const StabilizerInputs &inputs, Module1 &module)
{
    if (inputs.chlorine.empty() || inputs.ph.empty() || inputs.stabilizer.empty())
        return missingFieldsMessage();

    // All three are checked before the gates, so a reading typed with its
    // unit is named rather than taken for an out-of-band level.
    if (auto refusal = firstNotNumber(
            {{kChlorine, inputs.chlorine}, {kPh, inputs.ph}, {kStabilizer, inputs.stabilizer}}))
        return *refusal;
    // The dereferences here depend on the check above having refused a text that parseNumber
    // cannot read.
    const double chlorine = *parseNumber(inputs.chlorine);
    const double ph = *parseNumber(inputs.ph);
    const double s = *parseNumber(inputs.stabilizer);

    if (chlorine < 1 || chlorine > 3)
        return {"WARNING!  Make sure you adjust your free Chlorine level to between 1-3ppm BEFORE "
                "attempting to add stabilizer!",
                "Chlorine out of balance!", Message::Icon::Error};
    if (ph < 7.2 || ph > 7.5)
        return {"Your pH is out of balance.  Adjust your pH to as close to 7.5 as you can BEFORE "
                "attempting to add stabilizer!",
                "pH out of balance!", Message::Icon::Error};

    // Must come before checkVolume and the read of VolumeKl, which would otherwise see the figure
    // of an earlier calculation.
    module.ConvertVolumeToKl();
    if (auto refusal = checkVolume(module))
        return *refusal;
    PoolRecord &record = module.record;
    const double kl = record.VolumeKl.toNumber().value_or(0.0);
    if (auto refusal = outOfRangeForDose({kStabilizer, inputs.stabilizer}, kl))
        return *refusal;

    std::string advice;
    if (s < kTargetPpm) {
        // For 50 kl and a reading of 10: 50 x 15 = 750 grams, times (20 - 10) / 20 = 375 grams,
        // then turned into ounces. A reading just below 20 gives a dose near 0.
        double dose = kl * kGramsPerKl;
        dose = dose * ((kTargetPpm - s) / kTargetPpm);
        dose = dose * kOuncesPerGram;
        advice = "Your stabilizer level is too low.  You'll need to add " + fixedForm(dose)
            + " ounces of cyanuric acid to your pool to bring your stabilizer level up to at "
              "least 20 ppm.";
    } else if (s <= 25) {
        // Both ends belong to this band: exactly 20 needs no dose, and exactly 25 is not yet too
        // high.
        advice = "Don't add any stabilizer to your pool.  Your CYA levels are already within "
                 "tolerance!";
    } else {
        advice = "Your stabilizer levels are too high!  Try adding some non-stabilized chlorine "
                 "products (ex: sodium hypochlorite) and retest until the levels return to within "
                 "20-25 ppm.";
    }
    record.StabilizerAdvice = LooseValue::text(advice);
    return {record.StabilizerAdvice.toText(), "Stabilizer suggestion", Message::Icon::None};
}

} // namespace tw
