// What a reading box says about itself, the same on the tabs and in the log
// window's Edit entry: its unit, which a screen reader speaks after its name,
// and a tooltip with the unit and a typical value, so that 28 meant as °C
// is not typed into a box that reads °F.
#pragma once

#include <QString>

class QWidget;

namespace tw::ui {

enum class Reading {
    ShallowDepth,
    DeepDepth,
    Length,
    Width,
    Ph,
    Temp,
    Alkalinity,
    Calcium,
    Chlorine,
    Stabilizer,
};

struct ReadingHint {
    QString unit;   // the accessible description; empty where the caption names it
    QString tip;    // "Water temperature in °F, for example 80"
};
ReadingHint readingHint(Reading reading);

// Gives `box` the tooltip and, where there is one, the unit as its
// accessible description.
void describeReadingBox(QWidget *box, Reading reading);

} // namespace tw::ui
