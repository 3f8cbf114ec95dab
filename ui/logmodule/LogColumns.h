// The six columns of the test log, shared by the window and the report.
#pragma once

#include "log/LogTypes.h"

#include <QString>

#include <array>

namespace tw::ui {

struct LogColumnSpec {
    const char *header;
    int widthTwips;
    Qt::Alignment alignment;
    const char *description;   // the header in full, with the unit (UTF-8)
};

inline constexpr std::array<LogColumnSpec, kLogColumnCount> kLogColumns{{
    {"Date & Time", 2200, Qt::AlignLeft, "Date & Time: when the water was tested"},
    {"pH", 1000, Qt::AlignHCenter, "pH: pH of the water"},
    {"Temp", 1200, Qt::AlignHCenter, "Temp: water temperature, \u00b0F"},
    {"CH", 1200, Qt::AlignHCenter, "CH: calcium hardness, ppm"},
    {"TA", 1200, Qt::AlignHCenter, "TA: total alkalinity, ppm"},
    {"Comments", 3500, Qt::AlignLeft, "Comments: your notes on the test"},
}};

// What an entry shows in a column, in full.
inline QString logCellText(const LogEntry &entry, int column)
{
    switch (LogColumn(column)) {
    case LogColumn::TestedAt: return localTestTime(entry.testedAt);
    case LogColumn::Ph: return entry.readings.ph;
    case LogColumn::Temp: return entry.readings.temp;
    case LogColumn::Calcium: return entry.readings.calcium;
    case LogColumn::Alkalinity: return entry.readings.alkalinity;
    case LogColumn::Comment: return entry.comment;
    }
    return {};
}

} // namespace tw::ui
