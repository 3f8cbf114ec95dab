/*
 * Turns logged test points into charts of one reading over time. trendTimeRange gives a time span
 * that a set of charts can share, trendSamples picks out the values that can be plotted, and
 * makeTrendChart draws them over the reading's band, if it has one. placeTrendPlotArea then fixes
 * the margins so that stacked charts line up. paintTrendCharts runs this whole path and scales the
 * result into its target.
 */
#include "TrendChart.h"

#include "core/LooseValue.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPaintDevice>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

namespace tw::ui {

namespace {

// The Chemistry tab's bands are pure green; the data is drawn in a dark
// blue that stays readable on it and on white.
const QColor kBandGreen(0, 255, 0);
const QColor kDataBlue(0, 0, 160);
const QColor kSelectedRed(200, 0, 0);

// Fixed margins, in scene units, rather than ones fitted to the labels: stacked charts then share
// their left and right edges however wide their value labels are.
constexpr qreal kPlotLeft = 72;
constexpr qreal kPlotRight = 18;
constexpr qreal kPlotTop = 8;
constexpr qreal kPlotBottomPlain = 8;
constexpr qreal kPlotBottomLabelled = 34;

const QString &readingText(const TrendPoint &point, TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return point.ph;
    case TrendReading::Temperature:
        return point.temp;
    case TrendReading::Calcium:
        return point.calcium;
    case TrendReading::Alkalinity:
        break;
    }
    return point.alkalinity;
}

struct ValueRange {
    double low;
    double high;
};

// Covers both the band and the samples, so the band counts even when readings lie outside it or
// there are none. For pH without samples, 7.2 to 7.8 is padded by 0.048 each way, to 7.152 and
// 7.848.
ValueRange valueRange(TrendReading reading, const std::vector<TrendSample> &samples)
{
    const auto band = trendReadingInfo(reading).band;
    double low = band ? band->low : samples.empty() ? 0.0 : samples.front().value;
    double high = band ? band->high : low;
    for (const TrendSample &s : samples) {
        low = std::min(low, s.value);
        high = std::max(high, s.value);
    }
    // A single value without a band would give the axis no height: a lone 80 becomes 79 to 81
    // before padding.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double pad = (high - low) * 0.08;
    // Noted before padding, so that only a margin is cut back to zero. Values from 10 to 400 are
    // padded by 31.2, and the low end of -21.2 becomes 0; negative readings keep their room.
    const bool allPositive = low >= 0;
    low -= pad;
    high += pad;
    // Readings below zero make no sense for these; keep the axis from
    // suggesting them just for padding.
    if (allPositive && low < 0)
        low = 0;
    return {low, high};
}

QString timeAxisFormat(const TrendTimeRange &range)
{
    // daysTo counts changes of date, not full 24 hours. Short spans show the time too, since
    // several ticks may fall on one date.
    return range.from.daysTo(range.to) > 3 ? QStringLiteral("yyyy-MM-dd")
                                           : QStringLiteral("yyyy-MM-dd HH:mm");
}

} // namespace

TrendReadingInfo trendReadingInfo(TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return {QStringLiteral("Ph"), QStringLiteral("pH"), QStringLiteral("pH"), {}, 1,
                TrendBand{7.2, 7.8}};
    case TrendReading::Temperature:
        return {QStringLiteral("Temp"), QStringLiteral("Temp (°F)"), QStringLiteral("Temp"),
                QStringLiteral("°F"), 0, std::nullopt};
    case TrendReading::Calcium:
        return {QStringLiteral("Calcium"), QStringLiteral("CH (ppm)"), QStringLiteral("CH"),
                QStringLiteral("ppm"), 0, TrendBand{200, 400}};
    case TrendReading::Alkalinity:
        break;
    }
    return {QStringLiteral("Alkalinity"), QStringLiteral("TA (ppm)"), QStringLiteral("TA"),
            QStringLiteral("ppm"), 0, TrendBand{80, 120}};
}

// A point without a valid time or a readable number is left out, so the charts of one log can hold
// different numbers of samples.
std::vector<TrendSample> trendSamples(const std::vector<TrendPoint> &points, TrendReading reading)
{
    std::vector<TrendSample> samples;
    samples.reserve(points.size());
    for (const TrendPoint &point : points) {
        const QString text = readingText(point, reading).trimmed();
        const auto value = tw::parseNumber(text.toStdString());
        if (!value || !point.time.isValid())
            continue;
        samples.push_back({point.time, *value, text, point.comment});
    }
    // The line joins the samples in this order; those with equal times keep the order of the
    // points.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const TrendSample &a, const TrendSample &b) { return a.time < b.time; });
    return samples;
}

TrendTimeRange trendTimeRange(const std::vector<TrendPoint> &points)
{
    QDateTime from;
    QDateTime to;
    for (const TrendPoint &point : points) {
        if (!point.time.isValid())
            continue;
        if (!from.isValid() || point.time < from)
            from = point.time;
        if (!to.isValid() || point.time > to)
            to = point.time;
    }
    if (!from.isValid()) {
        to = from = QDateTime::currentDateTime();
    }
    const qint64 span = from.msecsTo(to);
    // Margins keep the end dots off the edges: a 25-hour log gets 1 hour each side, shorter spans
    // down from 12.5 hours get the minimum of 30 minutes, and a single moment gets 12 hours, which
    // avoids an empty range.
    const qint64 pad = span == 0 ? qint64(12) * 3600 * 1000 : std::max<qint64>(span / 25, 30 * 60 * 1000);
    return {from.addMSecs(-pad), to.addMSecs(pad)};
}

// An empty result means there are enough entries to draw. It goes by entries, not plottable
// values, so a chart may still come out empty.
QString trendShortageText(std::size_t entries)
{
    if (entries == 0)
        return QStringLiteral("The log has no entries yet, so there are no trends to show. "
                              "Record your water tests with \"Append to Log\" on the Chemistry tab.");
    if (entries == 1)
        return QStringLiteral("The log has only one entry so far. Trends need at least two tests; "
                              "record another with \"Append to Log\" on the Chemistry tab.");
    return {};
}

// Gives three lines: local time, reading and comment. The reading is shown from its text, not the
// parsed number, as in "pH: 7.4" or "Temp: 80 °F".
QString describeSample(TrendReading reading, const TrendSample &sample)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    QString value = info.label + QStringLiteral(": ") + sample.text;
    if (!info.unit.isEmpty())
        value += QLatin1Char(' ') + info.unit;
    // A comment may be very long; the whole of it is in the log window.
    constexpr int kMaxComment = 300;
    QString comment = sample.comment.trimmed();
    if (comment.isEmpty())
        comment = QStringLiteral("(no comment)");
    else if (comment.size() > kMaxComment)
        comment = comment.left(kMaxComment) + QStringLiteral("…");
    return sample.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('\n')
        + value + QLatin1Char('\n') + comment;
}

// The chart has no parent, so the caller owns it until a scene takes it over; the axes and series
// belong to the chart.
QChart *makeTrendChart(TrendReading reading, const std::vector<TrendSample> &samples,
                       const TrendTimeRange &range, bool timeLabels)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    auto *chart = new QChart;
    chart->setObjectName(info.key);
    chart->legend()->hide();
    chart->setMargins({});
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);

    auto *timeAxis = new QDateTimeAxis(chart);
    timeAxis->setRange(range.from, range.to);
    timeAxis->setFormat(timeAxisFormat(range));
    timeAxis->setTickCount(5);
    timeAxis->setLabelsVisible(timeLabels);
    chart->addAxis(timeAxis, Qt::AlignBottom);

    const ValueRange values = valueRange(reading, samples);
    auto *valueAxis = new QValueAxis(chart);
    valueAxis->setRange(values.low, values.high);
    valueAxis->applyNiceNumbers();
    // With one decimal this becomes "%.1f", with none "%.0f".
    valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(info.decimals));
    valueAxis->setTitleText(info.axisTitle);
    chart->addAxis(valueAxis, Qt::AlignLeft);

    // A series must be in the chart before it can be attached to the chart's axes. Later series
    // are drawn over earlier ones, so the band goes in first and the dots last.
    auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
    };

    if (info.band) {
        auto *area = new QAreaSeries(chart);
        area->setObjectName(QStringLiteral("band"));
        auto *upper = new QLineSeries(area);
        auto *lower = new QLineSeries(area);
        const qreal from = range.from.toMSecsSinceEpoch();
        const qreal to = range.to.toMSecsSinceEpoch();
        upper->append(from, info.band->high);
        upper->append(to, info.band->high);
        lower->append(from, info.band->low);
        lower->append(to, info.band->low);
        area->setUpperSeries(upper);
        area->setLowerSeries(lower);
        area->setBrush(kBandGreen);
        area->setPen(Qt::NoPen);
        attach(area);
    }

    auto *line = new QLineSeries(chart);
    line->setObjectName(QStringLiteral("line"));
    auto *dots = new QScatterSeries(chart);
    dots->setObjectName(QStringLiteral("points"));
    for (const TrendSample &s : samples) {
        // QDateTimeAxis takes x values as milliseconds since the epoch.
        const QPointF p(s.time.toMSecsSinceEpoch(), s.value);
        line->append(p);
        dots->append(p);
    }
    QPen linePen(kDataBlue);
    linePen.setWidthF(1.5);
    line->setPen(linePen);
    dots->setColor(kDataBlue);
    dots->setBorderColor(Qt::white);
    dots->setMarkerSize(8);
    dots->setSelectedColor(kSelectedRed);
    attach(line);
    attach(dots);
    return chart;
}

void placeTrendPlotArea(QChart *chart, const QSizeF &size, bool timeLabels)
{
    const qreal bottom = timeLabels ? kPlotBottomLabelled : kPlotBottomPlain;
    chart->setPlotArea(QRectF(kPlotLeft, kPlotTop, std::max<qreal>(1, size.width() - kPlotLeft - kPlotRight),
                              std::max<qreal>(1, size.height() - kPlotTop - bottom)));
}

void paintTrendCharts(QPainter &painter, const QRectF &target, const std::vector<TrendPoint> &points)
{
    const QString shortage = trendShortageText(points.size());
    if (!shortage.isEmpty()) {
        painter.save();
        painter.drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shortage);
        painter.restore();
        return;
    }
    // The charts are laid out at screen scale, as in the window, and the
    // scene is scaled into the target.
    const qreal dpi = painter.device() ? painter.device()->logicalDpiX() : 96;
    // At 300 dpi the scale is 3.125, so a target 2400 wide is laid out as 768 units.
    const qreal scale = dpi / 96.0;
    const QSizeF logical(target.width() / scale, target.height() / scale);
    const TrendTimeRange range = trendTimeRange(points);

    QGraphicsScene scene;
    const qreal labelled = kPlotBottomLabelled - kPlotBottomPlain;
    // The height for the time labels is set aside first and given to the last chart alone. The
    // plots then come out equally high: each - 16 without labels, and each + 26 - 42 with them.
    const qreal each = (logical.height() - labelled) / kTrendReadings.size();
    qreal top = 0;
    for (TrendReading reading : kTrendReadings) {
        const bool last = reading == kTrendReadings.back();
        QChart *chart = makeTrendChart(reading, trendSamples(points, reading), range, last);
        scene.addItem(chart);
        const QSizeF size(logical.width(), each + (last ? labelled : 0));
        chart->setGeometry(QRectF(QPointF(0, top), size));
        placeTrendPlotArea(chart, size, last);
        top += size.height();
    }
    // The source has the target's proportions, so the scene fills it without a gap. The charts are
    // deleted with the scene on return.
    scene.render(&painter, target, QRectF(QPointF(0, 0), logical));
}

} // namespace tw::ui
