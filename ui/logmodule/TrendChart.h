// The charts of the test log's readings over time: one small chart per
// reading, all on the same time range, the good range of each reading
// shaded in a light green with a darker edge. Shared by the trend window
// and the printed report, both fed by TrendData.
#pragma once

#include "ui/logmodule/TrendData.h"

#include "log/LogTypes.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <vector>

class QChart;
class QColor;
class QPainter;
class QRectF;

namespace tw::ui {

struct TrendReadingInfo {
    QString key;        // names the chart's view: "chart" + key
    QString axisTitle;  // beside the value axis
    QString label;      // in front of a value: "pH", "Temp", "CH", "TA", "SI"
    QString unit;       // after a value, may be empty
    int decimals;       // of the value axis labels
};
TrendReadingInfo trendReadingInfo(TrendReading reading);

// The band's fill and edge: light enough to print without a block of ink,
// translucent so that it stays a tint on a dark background too.
QColor trendBandFill();
QColor trendBandEdge();

struct TrendTimeRange {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};
// The time range every chart shares: all entries, with a little room on
// either side (and a day's width when they all share one moment).
TrendTimeRange trendTimeRange(const TrendData &data);

// A tick of the time axis: a round local date or time, evenly spaced (days,
// weeks, months or years as the range asks), and its label.
struct TrendTick {
    qint64 atMs;
    QString label;
};
std::vector<TrendTick> trendTimeTicks(const TrendTimeRange &range, int maxTicks = 6);

// What is shown instead of charts when the log has fewer than two entries;
// the empty text when there is enough to draw.
QString trendShortageText(qint64 entries);

// The chart in words, for a screen reader: "pH, 120 tests from 2024-05-04
// to 2024-08-10, latest 7.4, 12 outside 7.2–7.8".
QString trendSummary(TrendReading reading, const TrendSeries &series);
// Under a chart that left readings out: how many and why; else empty.
QString trendLeftOutText(TrendReading reading, const TrendSeries &series);

// What pointing at or choosing a point tells: date and time, the reading
// as typed, the comment.
QString describeEntry(TrendReading reading, const LogEntry &entry);

// Up to this many plotted points a chart marks each with a dot; more would
// be a smear, and the line alone shows them.
inline constexpr std::size_t kTrendMarkerLimit = 150;

// A chart of one reading over `range`: the shaded band (if the reading has
// one), a line through the samples, a dot on each when there are few, and a
// series for the one chosen point. Series names: "band", "line", "points",
// "chosen". Time labels are drawn only when asked, so a stack of charts
// shows them once, under the last.
QChart *makeTrendChart(TrendReading reading, const TrendSeries &series, const TrendTimeRange &range,
                       bool timeLabels);

// Shows `range` of a chart made by makeTrendChart (within the range it was
// made for), the time axis's round dates chosen afresh for it.
void setTrendTimeRange(QChart *chart, const TrendTimeRange &range);

// Widens the margins of stacked charts so that their plot areas share one
// left and one right edge, whatever the width of their value labels: the
// time axes then line up. Call it again when a chart's plot area changes.
void alignTrendPlotAreas(const std::vector<QChart *> &charts);

// The charts stacked into `target`, each with its note of readings left
// out (or the shortage sentence when there are fewer than two entries), for
// the printed report.
void paintTrendCharts(QPainter &painter, const QRectF &target, const TrendData &data);

} // namespace tw::ui
