#include "Capacity.h"

#include "Module1.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tw {

namespace {

// The gallons-per-cubic-foot factor for the pool's shape. Each row is tested
// on its own; a shape that matches none keeps the previous factor.
LooseValue shapeFactorFor(const LooseValue &shape, LooseValue factor)
{
    if (shape.equalsText(""))
        factor = LooseValue::text("7.5");
    if (shape.equalsText("Round/Oval"))
        factor = LooseValue::number(5.9);
    if (shape.equalsText("Rectangle"))
        factor = LooseValue::number(7.5);
    if (shape.equalsText("Other") || shape.equalsText("Lazy") || shape.equalsText("Kidney"))
        factor = LooseValue::number(7.5);
    return factor;
}

Message refusal(const char *text)
{
    return {text, kAppTitle, Message::Icon::None};
}

} // namespace

CapacityResult calculateVolume(const CapacityInputs &boxes, Module1 &module)
{
    CapacityResult result;
    PoolRecord &record = module.record;

    // The Resurfacing boxes are filled before anything is checked.
    result.resurfacingLength = generalForm(leadingNumber(boxes.length));
    result.resurfacingWidth = generalForm(leadingNumber(boxes.width));

    // Only a box with no characters at all is empty; blanks read as 0.
    if (boxes.width.empty() || boxes.length.empty() || boxes.deep.empty()
        || boxes.shallow.empty()) {
        result.message = missingFieldsMessage();
        return result;
    }

    // The average depth is kept as a 16-bit integer: anything outside its
    // range, an infinite sum included, is refused.
    const double deep = leadingNumber(boxes.deep);
    const double shallow = leadingNumber(boxes.shallow);
    const double average = roundHalfEven((deep + shallow) / 2);
    if (!(average >= std::numeric_limits<std::int16_t>::min()
          && average <= std::numeric_limits<std::int16_t>::max())) {
        result.message = refusal(kDepthOutOfRangeText);
        return result;
    }
    const auto averageDepth = static_cast<std::int16_t>(average);

    // Nothing is stored until the volume is known to be a number.
    const LooseValue factor = shapeFactorFor(record.PoolShape, record.ShapeFactor);
    const double length = leadingNumber(boxes.length);
    const double width = leadingNumber(boxes.width);
    const std::optional<double> factorValue = factor.toNumber();
    const double volume = factorValue ? width * length * averageDepth * *factorValue
                                      : std::numeric_limits<double>::quiet_NaN();
    // The figure shown is what the chemistry tabs read back and turn into
    // kilolitres: a volume whose shown text or kilolitres overflow a double
    // would later pass for "no volume", so it is refused here.
    const std::string shown = std::isfinite(volume) ? groupedForm(volume) : std::string();
    const std::optional<double> readBack = parseNumber(shown);
    if (!readBack || !std::isfinite(*readBack * 3.785412)) {
        result.message = refusal(kVolumeOutOfRangeText);
        return result;
    }

    record.ShapeFactor = factor;
    record.LengthFt = LooseValue::number(length);
    record.WidthFt = LooseValue::number(width);
    record.ShallowFt = LooseValue::number(shallow);
    record.DeepFt = LooseValue::number(deep);

    result.volume = shown;
    record.VolumeText = LooseValue::text(*result.volume);
    return result;
}

} // namespace tw
