#include "Resurfacing.h"

#include "Module1.h"

#include <cmath>
#include <limits>

namespace tw {

namespace {

constexpr double kAreaFactor = 1.6;       // length x width to the area of floor and walls
constexpr double kSquareFeetPerGallon = 250;
constexpr double kCoats = 2;

} // namespace

ResurfacingResult calculateResurfacing(Module1 &module)
{
    ResurfacingResult result;
    const std::optional<double> length = module.record.LengthFt.toNumber();
    const std::optional<double> width = module.record.WidthFt.toNumber();
    const double area = length && width ? (*length * *width) * kAreaFactor
                                        : std::numeric_limits<double>::quiet_NaN();
    // A finite area gives a finite paint figure, so one test covers both.
    if (!std::isfinite(area)) {
        result.message = Message{kSurfaceOutOfRangeText, kAppTitle, Message::Icon::None};
        return result;
    }
    result.surfaceArea = generalForm(area);
    result.paint = generalForm(roundHalfEven((area / kSquareFeetPerGallon) * kCoats));
    return result;
}

} // namespace tw
