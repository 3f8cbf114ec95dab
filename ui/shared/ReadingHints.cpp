/*
 * Maps each pool reading to fixed unit and tooltip texts in one switch, then puts them on a
 * widget, so the wording for a reading is changed here alone and nothing is stored between calls.
 */
#include "ui/shared/ReadingHints.h"

#include <QWidget>

namespace tw::ui {

ReadingHint readingHint(Reading reading)
{
    // There is no default case, so a compiler that checks enum switches can warn when a new
    // Reading has no texts here.
    switch (reading) {
    case Reading::ShallowDepth:
        return {QStringLiteral("feet"), QStringLiteral("Depth at the shallow end in feet, for example 3")};
    case Reading::DeepDepth:
        return {QStringLiteral("feet"), QStringLiteral("Depth at the deep end in feet, for example 8")};
    case Reading::Length:
        return {{}, QStringLiteral("Pool length in feet, for example 30")};
    case Reading::Width:
        return {{}, QStringLiteral("Pool width in feet, for example 15")};
    case Reading::Ph:
        return {{}, QStringLiteral("pH of the water, a number from 0 to 14, for example 7.4")};
    case Reading::Temp:
        return {QStringLiteral("°F"), QStringLiteral("Water temperature in °F, for example 80")};
    case Reading::Alkalinity:
        return {QStringLiteral("ppm"), QStringLiteral("Total alkalinity in ppm, for example 100")};
    case Reading::Calcium:
        return {QStringLiteral("ppm"), QStringLiteral("Calcium hardness in ppm, for example 300")};
    case Reading::Chlorine:
        return {QStringLiteral("ppm"), QStringLiteral("Free chlorine in ppm, for example 2")};
    case Reading::Stabilizer:
        return {QStringLiteral("ppm"),
                QStringLiteral("Stabilizer (cyanuric acid) level in ppm, for example 20")};
    }
    // Reached only by a value outside the enumerators; both texts are then empty, which gives the
    // box an empty tooltip.
    return {};
}

void describeReadingBox(QWidget *box, Reading reading)
{
    const ReadingHint hint = readingHint(reading);
    box->setToolTip(hint.tip);
    // Length, Width and Ph have an empty unit, so for them a description already set on the box
    // stays as it was.
    if (!hint.unit.isEmpty())
        box->setAccessibleDescription(hint.unit);
}

} // namespace tw::ui
