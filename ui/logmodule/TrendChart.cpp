/*
 * Turns the readings in a log into charts of values over time and into the texts beside them, and
 * paints the whole stack of charts onto any painter. The data passes through two steps before
 * drawing: valueRange() and niceAxis() settle the value axis, while trendTimeRange() and
 * trendTimeTicks() settle the time axis that all the painted charts share. makeTrendChart() then
 * builds one chart, whose axes and series carry object names so that they can be found again
 * later. alignTrendPlotAreas() works only on charts that already have a size, so
 * paintTrendCharts() places every chart first, aligns them next and renders last.
 */
#include "ui/logmodule/TrendChart.h"

#include "core/Chemistry.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tw::ui {

namespace {

// The data in a dark blue that stays readable on the tint and on white.
const QColor kDataBlue(0, 0, 160);
const QColor kChosenRed(200, 0, 0);

struct ValueRange {
    double low;
    double high;
};

// The span the value axis must cover: the good band joined with the readings, plus 8 % on either
// side. With a band of 7.2 to 7.8 and readings from 7.0 to 8.0 it is 6.92 to 8.08. The result
// always has high above low, which niceAxis() relies on.
ValueRange valueRange(TrendReading reading, const TrendSeries &series)
{
    const auto band = goodRange(reading);
    // With neither a band nor tests both ends are 0, and the widening below makes that -1 to 1
    // before padding.
    double low = band ? band->low : series.tests > 0 ? series.low : 0.0;
    double high = band ? band->high : low;
    if (series.tests > 0) {
        low = std::min(low, series.low);
        high = std::max(high, series.high);
    }
    // All alike: a span around them that still shows them as a level line.
    if (high - low < 1e-9 * std::max(1.0, std::abs(high))) {
        // A tenth of the value, but at least 1: a lone reading of 80 without a band gets 72 to 88,
        // one of 7.4 gets 6.4 to 8.4.
        const double room = std::max(1.0, std::abs(high) * 0.1);
        low -= room;
        high += room;
    }
    const double pad = (high - low) * 0.08;
    // Noted before the padding, so that a range which already reaches below zero, as an index may,
    // keeps its negative part.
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
    // Counts both ends, so it is one more than the number of steps.
    int ticks;
};

// Round steps of 1, 2, 2.5 or 5 times a power of ten, at most three of them:
// more would crowd a small chart (five of them stacked on a 720-pixel
// screen), and Qt Charts then elides every value label. A step of 2.5 only
// where the axis shows enough decimals for it.
NiceAxis niceAxis(const ValueRange &range, int decimals)
{
    constexpr int kMaxSteps = 3;
    // The smallest step that could do, were the ends round already. The range must not be empty:
    // the logarithm of 0 has no usable power of ten. For 6.92 to 8.08 with one decimal, raw is
    // about 0.39 and power 0.1; steps of 0.1, 0.2 and 0.5 need 12, 7 and 4 steps, 0.25 is skipped,
    // and a step of 1 gives 6 to 9 with 4 ticks.
    const double raw = (range.high - range.low) / kMaxSteps;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (int tries = 0; tries < 40; ++tries) {
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * power;
            // The step counted in units of the last decimal shown. Unless that is whole, labels
            // would be rounded away from their grid lines: with one decimal, 0.25 gives 2.5 and is
            // skipped, while 2.5 gives 25 and passes.
            const double scaled = step * std::pow(10.0, decimals);
            if (std::abs(scaled - std::round(scaled)) > 1e-9)
                continue;
            // The ends move outward to multiples of the step. The small allowance keeps an end
            // that is a multiple already from gaining a step by rounding error: 0.6 / 0.2 comes
            // out just under 3 and would otherwise be floored to 2.
            const double low = std::floor(range.low / step + 1e-9) * step;
            const double high = std::ceil(range.high / step - 1e-9) * step;
            const long steps = std::lround((high - low) / step);
            if (steps <= kMaxSteps)
                return {low, high, static_cast<int>(steps) + 1};
        }
        power *= 10;
    }
    // No round step was found within 40 powers of ten: the bare range, labelled at its two ends
    // only.
    return {range.low, range.high, 2};
}

QString dateOf(qint64 ms)
{
    // The date in local time, so a test just after local midnight is given the user's day and not
    // the UTC one.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd"));
}

// The number as a chart states it: as few digits as it needs.
QString numberText(double value)
{
    // Ten significant digits at most, without trailing zeros: 7.40 reads "7.4", and the noise of
    // binary fractions stays hidden.
    return QString::number(value, 'g', 10);
}

// The index "Calculate SI" shows for an entry's readings as typed.
QString siText(const LogReadings &r)
{
    // Worked out anew from the typed text; readings that yield no figure are said to be so rather
    // than left blank.
    const auto figure = siFigure(convertReadings(r, &QString::toStdString));
    return figure ? QString::fromStdString(*figure) : QStringLiteral("cannot be rated");
}

QString rangeText(const TrendBand &band, const QString &unit)
{
    QString text = numberText(band.low) + QChar(0x2013) + numberText(band.high);
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

// The axis over `range`, a label and a grid line on each round date in it.
void setTimeTicks(QCategoryAxis *axis, const TrendTimeRange &range)
{
    // The old labels go first: append() ignores a label the axis already has and accepts end
    // values only in rising order, so leftovers would keep new ticks out.
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
    axis->setRange(qreal(range.fromMs), qreal(range.toMs));
    axis->setStartValue(qreal(range.fromMs));
    for (const TrendTick &tick : trendTimeTicks(range))
        axis->append(tick.label, qreal(tick.atMs));
}

} // namespace

// The last value in each set is the number of decimals. It sets the format of the axis labels and
// also limits the steps niceAxis() may choose: 1 allows steps of 0.1, 0 only whole numbers.
// Alkalinity leaves the switch for the return at the end, so that every path returns a value.
TrendReadingInfo trendReadingInfo(TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return {QStringLiteral("Ph"), QStringLiteral("pH"), QStringLiteral("pH"), {}, 1};
    case TrendReading::Temperature:
        return {QStringLiteral("Temp"), QStringLiteral("Temp (°F)"), QStringLiteral("Temp"),
                QStringLiteral("°F"), 0};
    case TrendReading::Calcium:
        return {QStringLiteral("Calcium"), QStringLiteral("CH (ppm)"), QStringLiteral("CH"),
                QStringLiteral("ppm"), 0};
    case TrendReading::Alkalinity:
        break;
    case TrendReading::SaturationIndex:
        return {QStringLiteral("Si"), QStringLiteral("SI"), QStringLiteral("SI"), {}, 1};
    }
    return {QStringLiteral("Alkalinity"), QStringLiteral("TA (ppm)"), QStringLiteral("TA"),
            QStringLiteral("ppm"), 0};
}

QColor trendBandFill()
{
    return QColor(0, 176, 0, 56);
}

QColor trendBandEdge()
{
    return QColor(0, 120, 0);
}

// The time from the first to the last test with a margin, so that no point sits on the chart's
// edge. The margin is a 25th of the span on each side, but at least half an hour: 100 days get 4
// days, 10 hours get 30 minutes. A single moment gets 12 hours either way, and an empty log is
// centred on the present.
TrendTimeRange trendTimeRange(const TrendData &data)
{
    qint64 from = data.fromMs;
    qint64 to = data.toMs;
    if (data.entries == 0)
        from = to = QDateTime::currentMSecsSinceEpoch();
    const qint64 span = to - from;
    const qint64 pad = span == 0 ? qint64(12) * 3600 * 1000 : std::max<qint64>(span / 25, 30 * 60 * 1000);
    return {from - pad, to + pad};
}

std::vector<TrendTick> trendTimeTicks(const TrendTimeRange &range, int maxTicks)
{
    enum class Unit { Hour, Day, Month };
    struct Step {
        Unit unit;
        int count;
        const char *format;
    };
    // Days and weeks start on Monday, months and years on the first.
    static const Step steps[] = {
        {Unit::Hour, 1, "MM-dd HH:mm"},  {Unit::Hour, 3, "MM-dd HH:mm"},  {Unit::Hour, 6, "MM-dd HH:mm"},
        {Unit::Hour, 12, "MM-dd HH:mm"}, {Unit::Day, 1, "yyyy-MM-dd"},    {Unit::Day, 2, "yyyy-MM-dd"},
        {Unit::Day, 7, "yyyy-MM-dd"},    {Unit::Day, 14, "yyyy-MM-dd"},   {Unit::Month, 1, "yyyy-MM"},
        {Unit::Month, 2, "yyyy-MM"},     {Unit::Month, 3, "yyyy-MM"},     {Unit::Month, 6, "yyyy-MM"},
        {Unit::Month, 12, "yyyy"},       {Unit::Month, 24, "yyyy"},       {Unit::Month, 60, "yyyy"},
        {Unit::Month, 120, "yyyy"},      {Unit::Month, 240, "yyyy"},      {Unit::Month, 600, "yyyy"},
        {Unit::Month, 1200, "yyyy"},     {Unit::Month, 12000, "yyyy"},
    };
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(range.fromMs);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(range.toMs);
    const double hours = (range.toMs - range.fromMs) / 3.6e6;
    for (const Step &step : steps) {
        // A month counts as 730.5 hours, a twelfth of 365.25 days. This only serves to choose the
        // step; the ticks themselves follow the calendar.
        const double stepHours = step.unit == Unit::Hour ? step.count
            : step.unit == Unit::Day                     ? step.count * 24.0
                                                         : step.count * 730.5;
        // The coarsest step is taken however many ticks it gives, as there is none after it.
        if (hours / stepHours > maxTicks && &step != &steps[std::size(steps) - 1])
            continue;
        // The first round moment at or after the start.
        QDateTime t;
        // The rounding below goes down, so t begins at or before the start of the range; the loop
        // then drops what lies before it.
        const QDate day = from.date();
        switch (step.unit) {
        case Unit::Hour:
            // Counted from midnight: with steps of 6 hours, 14:20 goes back to 12:00.
            t = QDateTime(day, QTime(from.time().hour() / step.count * step.count, 0));
            break;
        case Unit::Day:
            // dayOfWeek() is 1 on Monday, so a Wednesday goes back two days. Steps of one or two
            // days begin on the range's own first day.
            t = QDateTime(step.count == 7 || step.count == 14 ? day.addDays(1 - day.dayOfWeek()) : day,
                          QTime(0, 0));
            break;
        case Unit::Month: {
            // Months counted from year 0, so that steps of several months fall on the same months
            // each year. August 2024 is 24295; in steps of 3 it becomes 24294, which is July 2024.
            const int months = (day.year() * 12 + day.month() - 1) / step.count * step.count;
            t = QDateTime(QDate(months / 12, months % 12 + 1, 1), QTime(0, 0));
            break;
        }
        }
        std::vector<TrendTick> ticks;
        // The count bounds the loop whatever range is passed in.
        for (int i = 0; i < 1000 && t <= to; ++i) {
            if (t >= from)
                ticks.push_back({t.toMSecsSinceEpoch(), t.toString(QString::fromLatin1(step.format))});
            // Days and months are stepped by the calendar, which keeps ticks at local midnight
            // when the clocks change; adding 24 hours instead would shift them by an hour.
            t = step.unit == Unit::Hour ? t.addSecs(qint64(step.count) * 3600)
                : step.unit == Unit::Day ? t.addDays(step.count)
                                         : t.addMonths(step.count);
        }
        return ticks;
    }
    return {};
}

// Empty when there are enough entries for charts, which is how paintTrendCharts() decides between
// charts and this message.
QString trendShortageText(qint64 entries)
{
    if (entries == 0)
        return QStringLiteral("The log has no entries yet, so there are no trends to show. "
                              "Record your water tests with \"Append to Log\" on the Chemistry tab.");
    if (entries == 1)
        return QStringLiteral("The log has only one entry so far. Trends need at least two tests; "
                              "record another with \"Append to Log\" on the Chemistry tab.");
    return {};
}

// One line such as "pH, 12 tests from 2024-05-01 to 2024-06-01, latest 7.4, 2 outside 7.2–7.8".
// The last part appears only for a reading that has a good range. Counts are written in the C
// locale, so they do not vary with the user's settings.
QString trendSummary(TrendReading reading, const TrendSeries &series)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    if (series.tests == 0)
        return info.label + QStringLiteral(", no tests to plot");
    const QLocale c = QLocale::c();
    QString text = info.label + QStringLiteral(", %1 from %2 to %3, latest %4")
                                    .arg(series.tests == 1 ? QStringLiteral("1 test")
                                                           : c.toString(series.tests) + QStringLiteral(" tests"),
                                         dateOf(series.firstMs), dateOf(series.lastMs),
                                         reading == TrendReading::SaturationIndex
                                             ? QString::number(series.latest.value, 'f', 2)
                                             : numberText(series.latest.value));
    if (!info.unit.isEmpty())
        text += QLatin1Char(' ') + info.unit;
    // No unit here, since the latest value has just been given with it.
    if (const auto good = goodRange(reading))
        text += QStringLiteral(", %1 outside %2").arg(c.toString(series.outsideGood), rangeText(*good, {}));
    return text;
}

// Says why tests are missing from a chart, or nothing when none are. The index has a wording of
// its own because it is calculated from several readings and has no single typed value that could
// be out of range.
QString trendLeftOutText(TrendReading reading, const TrendSeries &series)
{
    if (series.leftOut == 0)
        return {};
    if (reading == TrendReading::SaturationIndex)
        return series.leftOut == 1
            ? QStringLiteral("1 test is not shown: its readings cannot be rated (a pH outside 0 to 14).")
            : QStringLiteral("%1 tests are not shown: their readings cannot be rated (a pH outside 0 to 14).")
                  .arg(QLocale::c().toString(series.leftOut));
    const TrendReadingInfo info = trendReadingInfo(reading);
    const QString range = rangeText(saneRange(reading), info.unit);
    return series.leftOut == 1
        ? QStringLiteral("1 test is not shown: its %1 reading is outside %2.").arg(info.label, range)
        : QStringLiteral("%1 tests are not shown: their %2 readings are outside %3.")
              .arg(QLocale::c().toString(series.leftOut), info.label, range);
}

// Three lines: the local time, the reading and the comment. The reading is shown as it was typed,
// not as the number plotted; only the index is calculated.
QString describeEntry(TrendReading reading, const LogEntry &entry)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    const QString typed = reading == TrendReading::SaturationIndex ? siText(entry.readings)
                                                                    : readingOf(entry.readings, reading);
    QString value = info.label + QStringLiteral(": ") + typed;
    if (!info.unit.isEmpty())
        value += QLatin1Char(' ') + info.unit;
    // A comment may be very long; the whole of it is in the log window.
    constexpr int kMaxComment = 300;
    QString comment = entry.comment.trimmed();
    if (comment.isEmpty())
        comment = QStringLiteral("(no comment)");
    else if (comment.size() > kMaxComment)
        comment = comment.left(kMaxComment) + QStringLiteral("…");
    return localTestTime(entry.testedAt) + QLatin1Char('\n') + value + QLatin1Char('\n') + comment;
}

// Finds the axis by the name makeTrendChart() gives it; a chart without one is left as it is. Only
// the axis changes: the good band keeps the ends it was made with, so it fills the width for
// ranges within the original one.
void setTrendTimeRange(QChart *chart, const TrendTimeRange &range)
{
    if (auto *axis = chart->findChild<QCategoryAxis *>(QStringLiteral("timeAxis")))
        setTimeTicks(axis, range);
}

// The chart comes back without a parent and belongs to the caller until a scene takes it. Series
// are drawn in the order they are added: band, line, dots, then the chosen point on top.
QChart *makeTrendChart(TrendReading reading, const TrendSeries &series, const TrendTimeRange &range,
                       bool timeLabels)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    auto *chart = new QChart;
    chart->setObjectName(info.key);
    chart->legend()->hide();
    chart->setMargins({});
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);

    // Category boundaries put the labels and grid lines on round dates.
    auto *timeAxis = new QCategoryAxis(chart);
    timeAxis->setObjectName(QStringLiteral("timeAxis"));
    timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    setTimeTicks(timeAxis, range);
    // Without labels the grid lines remain, so charts in a stack can share the dates printed under
    // the last one.
    timeAxis->setLabelsVisible(timeLabels);
    chart->addAxis(timeAxis, Qt::AlignBottom);

    const NiceAxis nice = niceAxis(valueRange(reading, series), info.decimals);
    auto *valueAxis = new QValueAxis(chart);
    valueAxis->setObjectName(QStringLiteral("valueAxis"));
    valueAxis->setRange(nice.low, nice.high);
    // The ticks spread evenly over the range, so this count puts each one on a round step.
    valueAxis->setTickCount(nice.ticks);
    valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(info.decimals));
    valueAxis->setTitleText(info.axisTitle);
    chart->addAxis(valueAxis, Qt::AlignLeft);

    // The order matters: a series can be attached to an axis only once both belong to the chart.
    // Without axes it would not follow their ranges.
    auto attach = [&](QAbstractSeries *s) {
        chart->addSeries(s);
        s->attachAxis(timeAxis);
        s->attachAxis(valueAxis);
    };

    if (const auto band = goodRange(reading)) {
        auto *area = new QAreaSeries(chart);
        area->setObjectName(QStringLiteral("band"));
        // Both edges are children of the area, so they are deleted along with it.
        auto *upper = new QLineSeries(area);
        auto *lower = new QLineSeries(area);
        upper->append(qreal(range.fromMs), band->high);
        upper->append(qreal(range.toMs), band->high);
        lower->append(qreal(range.fromMs), band->low);
        lower->append(qreal(range.toMs), band->low);
        area->setUpperSeries(upper);
        area->setLowerSeries(lower);
        area->setBrush(trendBandFill());
        QPen edge(trendBandEdge());
        edge.setWidthF(1);
        area->setPen(edge);
        attach(area);
    }

    QList<QPointF> points;
    points.reserve(qsizetype(series.samples.size()));
    for (const TrendSample &s : series.samples)
        points.append(QPointF(qreal(s.timeMs), s.value));
    auto *line = new QLineSeries(chart);
    line->setObjectName(QStringLiteral("line"));
    line->replace(points);
    QPen linePen(kDataBlue);
    linePen.setWidthF(1.5);
    line->setPen(linePen);
    attach(line);
    // Beyond the limit the line alone shows the readings.
    if (series.samples.size() <= kTrendMarkerLimit) {
        auto *dots = new QScatterSeries(chart);
        dots->setObjectName(QStringLiteral("points"));
        dots->replace(points);
        dots->setColor(kDataBlue);
        dots->setBorderColor(Qt::white);
        dots->setMarkerSize(8);
        attach(dots);
    }
    // Empty at first and found by its name. It is added last and its markers are larger than the
    // dots, so that a chosen point covers the dot beneath it.
    auto *chosen = new QScatterSeries(chart);
    chosen->setObjectName(QStringLiteral("chosen"));
    chosen->setColor(kChosenRed);
    chosen->setBorderColor(Qt::white);
    chosen->setMarkerSize(10);
    attach(chosen);
    return chart;
}

// Gives charts stacked above each other plot areas with the same left and right edges, so that a
// date is at the same place in all. The first pass finds the most room any chart's labels take,
// the second makes up the difference with margins: labels of 30 and 42 pixels give margins of 12
// and 0.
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
        // The margin is taken off because an earlier call may have set it; counted in, it would
        // make the margins grow with each call.
        left = std::max(left, plot.left() - chart->margins().left());
        right = std::max(right, chart->size().width() - plot.right() - chart->margins().right());
    }
    for (QChart *chart : charts) {
        const QRectF plot = chart->plotArea();
        QMargins margins = chart->margins();
        margins.setLeft(qRound(left - (plot.left() - margins.left())));
        margins.setRight(qRound(right - (chart->size().width() - plot.right() - margins.right())));
        if (margins != chart->margins()) {
            chart->setMargins(margins);
            // Laid out again at once, as paintTrendCharts() reads the plot areas straight after
            // this.
            chart->layout()->activate();
        }
    }
}

// Draws the charts one below another into `target`, each followed by its note on tests left out,
// if it has one. Sizes are in screen pixels until they are multiplied by `scale`.
void paintTrendCharts(QPainter &painter, const QRectF &target, const TrendData &data)
{
    const QString shortage = trendShortageText(data.entries);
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
    // The extra 0.15 is for the last chart, which also carries the dates. At 300 dpi with five
    // readings, a target 3000 high gets the full scale of 3.125, while one 1500 high is held to
    // about 2.24 so that the charts stay tall enough.
    const qreal scale = std::min(dpi / 96.0, target.height() / (kMinChartHeight * (kTrendReadings.size() + 0.15)));
    const QSizeF logical(target.width() / scale, target.height() / scale);
    const TrendTimeRange range = trendTimeRange(data);
    // The font is measured in the painter's units, so it is divided by the scale here and
    // multiplied again when the note is drawn.
    const qreal noteHeight = painter.fontMetrics().lineSpacing() / scale;

    // One scene per chart, as in the window's views.
    std::vector<std::unique_ptr<QGraphicsScene>> scenes;
    std::vector<QChart *> charts;
    std::vector<QString> notes;
    qreal noteRoom = 0;
    for (TrendReading reading : kTrendReadings) {
        // All notes are collected before any chart is sized, because the room they need comes off
        // the height shared out below.
        notes.push_back(trendLeftOutText(reading, data.of(reading)));
        noteRoom += notes.back().isEmpty() ? 0 : noteHeight;
    }
    const qreal each = (logical.height() - noteRoom) / (kTrendReadings.size() + 0.15);
    qreal top = 0;
    for (TrendReading reading : kTrendReadings) {
        const bool last = reading == kTrendReadings.back();
        QChart *chart = makeTrendChart(reading, data.of(reading), range, last);
        auto scene = std::make_unique<QGraphicsScene>();
        // The scene now owns the chart; the plain pointers in `charts` hold only as long as
        // `scenes` does.
        scene->addItem(chart);
        // The last chart takes whatever height is left, about 1.15 shares, so the stack fills the
        // target exactly.
        const qreal height = last ? logical.height() - noteRoom - top : each;
        chart->setGeometry(QRectF(0, 0, logical.width(), height));
        charts.push_back(chart);
        scenes.push_back(std::move(scene));
        top += height;
    }
    // Must come after every chart has its size, and before rendering and the notes, which start at
    // the left edge of the plot area.
    alignTrendPlotAreas(charts);
    qreal y = target.top();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const QSizeF size = charts[i]->size();
        // Source and target have the same proportions, so the chart fills its place without being
        // stretched or leaving a gap.
        scenes[i]->render(&painter, QRectF(target.left(), y, size.width() * scale, size.height() * scale),
                          QRectF(QPointF(0, 0), size));
        y += size.height() * scale;
        if (!notes[i].isEmpty()) {
            const QRectF note(target.left() + charts[i]->plotArea().left() * scale, y,
                              target.width() - charts[i]->plotArea().left() * scale, noteHeight * scale);
            painter.drawText(note, Qt::AlignLeft | Qt::AlignVCenter, notes[i]);
            y += noteHeight * scale;
        }
    }
}

} // namespace tw::ui
