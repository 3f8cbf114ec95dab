// The charts of the test log's readings over time: one small chart per
// reading, all on the same time range, the good range of each reading
// shaded in the Chemistry tab's green. Shared by the trend window and the
// printed report.
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class QChart;
class QPainter;
class QRectF;
class QSizeF;

namespace tw::ui {

// One log entry as the charts take it: the readings are the texts as
// stored, and only those that are numbers are plotted.
struct TrendPoint {
    QDateTime time;
    QString ph;
    QString temp;
    QString calcium;
    QString alkalinity;
    QString comment;
};

enum class TrendReading { Ph, Temperature, Calcium, Alkalinity };
inline constexpr std::array<TrendReading, 4> kTrendReadings{
    TrendReading::Ph, TrendReading::Temperature, TrendReading::Calcium, TrendReading::Alkalinity};

struct TrendBand {
    double low;
    double high;
};

struct TrendReadingInfo {
    QString key;        // names the chart's view: "chart" + key
    QString axisTitle;  // beside the value axis
    QString label;      // in front of a value: "pH", "Temp", "CH", "TA"
    QString unit;       // after a value, may be empty
    int decimals;       // of the value axis labels
    std::optional<TrendBand> band;
};
TrendReadingInfo trendReadingInfo(TrendReading reading);

// One plotted point: a reading that is a number.
struct TrendSample {
    QDateTime time;
    double value;
    QString text;       // the reading as stored
    QString comment;
};

// The readings of one kind that are numbers, oldest first; entries with the
// same time keep their order.
std::vector<TrendSample> trendSamples(const std::vector<TrendPoint> &points, TrendReading reading);

struct TrendTimeRange {
    QDateTime from;
    QDateTime to;
};
// The time range every chart shares: all entries, with a little room on
// either side (and a day's width when they all share one moment).
TrendTimeRange trendTimeRange(const std::vector<TrendPoint> &points);

// What is shown instead of charts when the log has fewer than two entries;
// the empty text when there is enough to draw.
QString trendShortageText(std::size_t entries);

// What hovering or selecting a point tells: date and time, value, comment.
QString describeSample(TrendReading reading, const TrendSample &sample);

// A chart of one reading over `range`: the shaded band (if the reading has
// one), a line through the samples and a dot on each. Series names: "band",
// "line", "points". Time labels are drawn only when asked, so a stack of
// charts shows them once, under the last.
QChart *makeTrendChart(TrendReading reading, const std::vector<TrendSample> &samples,
                       const TrendTimeRange &range, bool timeLabels);

// Widens the margins of stacked charts so that their plot areas share one
// left and one right edge, whatever the width of their value labels: the
// time axes then line up. Call it again when a chart's plot area changes.
void alignTrendPlotAreas(const std::vector<QChart *> &charts);

// The four charts stacked into `target` (or the shortage sentence when there
// are fewer than two entries), for the printed report.
void paintTrendCharts(QPainter &painter, const QRectF &target, const std::vector<TrendPoint> &points);

} // namespace tw::ui
