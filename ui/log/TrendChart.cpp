/*
 * Turns the texts stored in log entries into Qt Charts line charts, one per kind of reading, and
 * paints the stack through a QPainter. A reading's texts are first parsed into samples; samples
 * and good band together give the value axis, on which band, line and dots are then placed. The
 * time range comes from the entries rather than from one reading's samples, so charts given the
 * same range line up in time. Plot areas can be lined up once the charts have a size, so that step
 * follows creation and sizing. No state is kept between calls.
 */
#include "ui/log/TrendChart.h"

#include "core/LooseValue.h"

#include <QAreaSeries>
#include <QChart>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPaintDevice>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tw::ui {

namespace {

// The Chemistry tab's bands are pure green; the data is drawn in a dark
// blue that stays readable on it and on white.
const QColor kBandGreen(0, 255, 0);
const QColor kDataBlue(0, 0, 160);
const QColor kSelectedRed(200, 0, 0);

// The reference points into `point`, so it must not outlive it. Alkalinity leaves the switch and
// is returned below, which gives every path a return value.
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

// The span a value axis must cover: the good band and the samples, plus 8 % on either side. For pH
// samples 7.4 and 8.2 the band 7.2 to 7.8 widens to 7.2 to 8.2, and padding makes it 7.12 to 8.28.
ValueRange valueRange(TrendReading reading, const std::vector<TrendSample> &samples)
{
    const auto band = trendReadingInfo(reading).band;
    // Without a band the span starts at the first sample, or at 0 when there are no samples. An
    // empty temperature chart thus ends up with -1.16 to 1.16.
    double low = band ? band->low : samples.empty() ? 0.0 : samples.front().value;
    double high = band ? band->high : low;
    for (const TrendSample &s : samples) {
        low = std::min(low, s.value);
        high = std::max(high, s.value);
    }
    // niceAxis() takes the logarithm of the span, so it must not be zero. A flat series gets one
    // unit on either side.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double pad = (high - low) * 0.08;
    // Taken before the padding is applied, since afterwards a low of 0 would already look
    // negative.
    const bool allPositive = low >= 0;
    low -= pad;
    high += pad;
    // Readings below zero make no sense for these; keep the axis from
    // suggesting them just for padding.
    if (allPositive && low < 0)
        low = 0;
    return {low, high};
}

struct NiceAxis {
    double low;
    double high;
    int ticks;
};

// Round steps of 1, 2, 2.5 or 5 times a power of ten, at most four of them:
// more would crowd a small chart, and Qt Charts then elides every value
// label. A step of 2.5 only where the axis shows enough decimals for it.
NiceAxis niceAxis(const ValueRange &range, int decimals)
{
    constexpr int kMaxSteps = 4;
    // The smallest step that could do, before rounding. For 7.12 to 8.28 it is 0.29, so the search
    // starts at a power of 0.1: steps 0.1 and 0.2 need 12 and 7 steps, 0.25 is skipped at one
    // decimal, and 0.5 gives 7.0 to 8.5 in 3 steps, hence 4 ticks.
    const double raw = (range.high - range.low) / kMaxSteps;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (;;) {
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * power;
            // The step must be a whole number of units of the last decimal shown, or the rounded
            // labels would be wrong. At one decimal 0.25 scales to 2.5 and is skipped; 0.5 scales
            // to 5 and passes.
            const double scaled = step * std::pow(10.0, decimals);
            if (std::abs(scaled - std::round(scaled)) > 1e-9)
                continue;
            // Both ends move outwards to a multiple of the step, so no sample is cut off. The
            // small tolerance keeps an end that already lies on a multiple from being pushed a
            // whole step further by rounding error.
            const double low = std::floor(range.low / step + 1e-9) * step;
            const double high = std::ceil(range.high / step - 1e-9) * step;
            const long steps = std::lround((high - low) / step);
            if (steps <= kMaxSteps)
                return {low, high, static_cast<int>(steps) + 1};
        }
        // No step of this size was coarse enough. The loop ends because the steps grow tenfold
        // each round while the range stays the same.
        power *= 10;
    }
}

// Counts calendar days of the padded range. On a short range several ticks can fall on one day, so
// the time of day is needed to tell them apart.
QString timeAxisFormat(const TrendTimeRange &range)
{
    return range.from.daysTo(range.to) > 3 ? QStringLiteral("yyyy-MM-dd")
                                           : QStringLiteral("yyyy-MM-dd HH:mm");
}

} // namespace

// The fixed facts about a reading, used by both the chart and the point description. A reading
// without a band, such as temperature, gets no shaded area, and its axis follows the samples
// alone.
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

std::vector<TrendSample> trendSamples(const std::vector<TrendPoint> &points, TrendReading reading)
{
    std::vector<TrendSample> samples;
    samples.reserve(points.size());
    for (const TrendPoint &point : points) {
        // The trimmed text is kept beside the parsed number, so a description shows the reading as
        // it was entered and not as a reformatted double.
        const QString text = readingText(point, reading).trimmed();
        const auto value = tw::parseNumber(text.toStdString());
        // The entry is skipped for this reading alone; its other readings can still be plotted.
        if (!value || !point.time.isValid())
            continue;
        samples.push_back({point.time, *value, text, point.comment});
    }
    // The line joins the samples in vector order, so entries out of time order would make it run
    // backwards.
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
    // With no valid time at all the range is built around the present moment, so the axis still
    // gets valid ends.
    if (!from.isValid()) {
        to = from = QDateTime::currentDateTime();
    }
    const qint64 span = from.msecsTo(to);
    // A 25th of the span on either side, but at least half an hour. A span of 100 hours gets 4
    // hours at each end, a span of one hour gets 30 minutes, and a single moment gets 12 hours
    // each way.
    const qint64 pad = span == 0 ? qint64(12) * 3600 * 1000 : std::max<qint64>(span / 25, 30 * 60 * 1000);
    return {from.addMSecs(-pad), to.addMSecs(pad)};
}

// Counts entries, not plottable readings: two entries without a single number still lead to
// charts, which then have no dots.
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

// Gives three lines joined by line feeds. A caller that shows them as rich text has to escape the
// text and turn the line feeds into breaks itself.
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

// The chart is returned without an owner; the caller hands it to a chart view or a scene, which
// then deletes it.
QChart *makeTrendChart(TrendReading reading, const std::vector<TrendSample> &samples,
                       const TrendTimeRange &range, bool timeLabels)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    auto *chart = new QChart;
    chart->setObjectName(info.key);
    chart->legend()->hide();
    // The margins start at zero; alignTrendPlotAreas() widens them later where a chart's labels
    // are narrower than its neighbours'.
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
    const NiceAxis nice = niceAxis(values, info.decimals);
    auto *valueAxis = new QValueAxis(chart);
    valueAxis->setRange(nice.low, nice.high);
    valueAxis->setTickCount(nice.ticks);
    // The decimals are filled into a printf format: 1 gives "%.1f" and 0 gives "%.0f". It must be
    // the same figure niceAxis() was given, or the labels would round the steps.
    valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(info.decimals));
    valueAxis->setTitleText(info.axisTitle);
    chart->addAxis(valueAxis, Qt::AlignLeft);

    // A series can be attached to an axis only when both already belong to the chart, so the axes
    // are added above and the series is added here first.
    auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
    };

    // Added ahead of the line and the dots, so that the filled area lies beneath them.
    if (info.band) {
        auto *area = new QAreaSeries(chart);
        area->setObjectName(QStringLiteral("band"));
        // The area is bounded by two level lines, each with just two points, at the ends of the
        // time range. They are children of the area and go with it.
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
        // The x value is the time in milliseconds since the epoch. The trend window finds a sample
        // again by exactly this pair of numbers, so a change here must be made there too.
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

// Works in two passes: the first finds the widest label space on each side, the second gives every
// chart the margin that makes up its difference.
void alignTrendPlotAreas(const std::vector<QChart *> &charts)
{
    // What each chart's labels take on either side, without the margins.
    qreal left = 0;
    qreal right = 0;
    // Laid out now rather than when the event loop comes round, so that each
    // plot area belongs to the margins it is read with.
    for (QChart *chart : charts)
        chart->layout()->activate();
    for (const QChart *chart : charts) {
        const QRectF plot = chart->plotArea();
        // Not laid out yet: nothing to line up.
        if (plot.isEmpty() || chart->size().isEmpty())
            return;
        // The margin is taken off so that a chart aligned earlier is measured by its labels alone:
        // a plot starting at 50 with a margin of 10 has labels 40 wide.
        left = std::max(left, plot.left() - chart->margins().left());
        right = std::max(right, chart->size().width() - plot.right() - chart->margins().right());
    }
    for (QChart *chart : charts) {
        const QRectF plot = chart->plotArea();
        QMargins margins = chart->margins();
        // With 40 as the widest label space, a chart whose labels take 30 gets a left margin of
        // 10.
        margins.setLeft(qRound(left - (plot.left() - margins.left())));
        margins.setRight(qRound(right - (chart->size().width() - plot.right() - margins.right())));
        // Setting margins moves the plot area, and the trend window calls this function again on
        // that signal. Skipping unchanged margins lets the round come to rest.
        if (margins != chart->margins()) {
            chart->setMargins(margins);
            chart->layout()->activate();
        }
    }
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
    // Qt Charts gives each value label a chart's height over the number of
    // labels and elides every label that does not fit: below some 130 px a
    // chart loses them. A low target gets smaller print instead.
    constexpr qreal kMinChartHeight = 130;
    // At 600 dpi and a target 6000 units high the first term wins with 6.25, giving a logical
    // height of 960. At 96 dpi and a height of 269.75 the second wins with 0.5, which keeps each
    // chart at 130.
    const qreal scale = std::min(dpi / 96.0, target.height() / (kMinChartHeight * (kTrendReadings.size() + 0.15)));
    const QSizeF logical(target.width() / scale, target.height() / scale);
    const TrendTimeRange range = trendTimeRange(points);

    // One scene per chart, as in the window's views.
    std::vector<std::unique_ptr<QGraphicsScene>> scenes;
    std::vector<QChart *> charts;
    const qreal each = logical.height() / (kTrendReadings.size() + 0.15);
    qreal top = 0;
    for (TrendReading reading : kTrendReadings) {
        // The last chart carries the time labels for the stack and takes the remaining height,
        // about 1.15 times that of the others.
        const bool last = reading == kTrendReadings.back();
        QChart *chart = makeTrendChart(reading, trendSamples(points, reading), range, last);
        auto scene = std::make_unique<QGraphicsScene>();
        // The scene now owns the chart; `charts` merely borrows the pointers, so the scenes must
        // live until the painting is done.
        scene->addItem(chart);
        const qreal height = last ? logical.height() - top : each;
        chart->setGeometry(QRectF(0, 0, logical.width(), height));
        charts.push_back(chart);
        scenes.push_back(std::move(scene));
        top += height;
    }
    // Needs the geometry set above: with any chart still without a size, nothing would be aligned.
    alignTrendPlotAreas(charts);
    top = 0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const QSizeF size = charts[i]->size();
        // Source sizes are logical and the target is in painter units, so both the offset and the
        // size are multiplied by the scale.
        scenes[i]->render(&painter,
                          QRectF(target.left(), target.top() + top * scale, size.width() * scale, size.height() * scale),
                          QRectF(QPointF(0, 0), size));
        top += size.height();
    }
}

} // namespace tw::ui
