/*
 * Draws the readings of logged tests as a column of charts on one time axis, with controls for the
 * days shown and the zoom. m_all holds every test and m_data the ones drawn; load() fills the
 * second from the first or through the loader. New data or a new choice of days ends in redraw(),
 * which deletes the charts and lets buildContent() make new ones. Zooming and panning keep the
 * charts and pass through showShownRange(), which holds the range within the chosen days. The
 * constructor creates the controls, scroll area and point label before buildContent(), which uses
 * them all.
 */
#include "ui/logmodule/TrendWindow.h"

#include "ui/logmodule/DaysChoice.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/ScreenFit.h"
#include "ui/shared/Announcement.h"
#include "ui/shared/AppStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tw::ui {

namespace {

// The first factor is 64-bit so that products stay so: 42 of these days are 3,628,800,000 ms, more
// than a 32-bit int holds.
constexpr qint64 kDayMs = qint64(24) * 3600 * 1000;
// The shortest time the charts zoom in to.
constexpr double kMinShownMs = 3600.0 * 1000;
// The least height the charts' area keeps, scrolled or not.
constexpr int kMinChartsHeight = 160;
// A break this long without tests ends a season.
constexpr qint64 kSeasonBreakDays = 42;

const QString kPointHint = QStringLiteral("Point at the line to see the date, the reading and the comment "
                                          "of a test; click it, or step through the tests with the arrow "
                                          "keys, to keep them here. Zoom with the wheel or + and \u2212, "
                                          "drag or use Shift and the arrow keys to move along the dates.");

// Screen readers should hear a window, not a filler.
QAccessibleInterface *trendWindowAccessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<TrendWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window, window->windowTitle());
    if (auto *chart = qobject_cast<TrendChartView *>(object))
        return new QAccessibleWidget(chart, QAccessible::Chart);
    // Null passes the object on to Qt's other factories, so widgets of other classes keep their
    // usual interface.
    return nullptr;
}

// The date is in local time, so a test taken at 23:30 belongs to the day the user's clock showed.
QDate dayOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

LogDays logDaysOf(const TrendData &data)
{
    if (data.entries == 0)
        return {};
    return {dayOf(data.fromMs), dayOf(data.toMs)};
}

// The axis follows the days chosen, not the tests found in them, so days without tests at either
// end still take up room.
TrendTimeRange rangeOf(const LogDays &days)
{
    const LogSpan span = spanOf(days);
    return {span.from.toMSecsSinceEpoch(), span.to.toMSecsSinceEpoch()};
}

QPushButton *addButton(const char *name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The mark for the access key is dropped from the spoken name: "Last &30 days" is read as
    // "Last 30 days".
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Sorts the test times and walks back from the newest until it meets a gap longer than the break.
// The result depends on `all` holding every test: with a part of the log, a gap could be a matter
// of choice rather than of testing.
std::optional<LogDays> seasonOf(const TrendData &all, QDate today)
{
    if (all.entries == 0)
        return std::nullopt;
    // The tests' times, as the charts hold them (a bucket's extremes stand
    // for it: its width is far below a season's break).
    std::vector<qint64> times{all.fromMs, all.toMs};
    for (const TrendSeries &series : all.series)
        for (const TrendSample &sample : series.samples)
            times.push_back(sample.timeMs);
    std::sort(times.begin(), times.end());
    // The list holds at least the two end times put in above, so this index is valid. Those ends
    // may repeat a sample's time; a gap of zero does no harm to the walk.
    std::size_t first = times.size() - 1;
    // With tests on 1 March, 20 April and 10 May, the last gap of 20 days is stepped over and the
    // one of 50 days stops the walk, so the season starts on 20 April. A gap of exactly 42 days
    // still belongs to the season.
    while (first > 0 && times[first] - times[first - 1] <= kSeasonBreakDays * kDayMs)
        --first;
    const QDate lastTest = dayOf(times.back());
    // After a last test on 10 May the season runs up to today through 21 June, 42 days later; from
    // 22 June on it counts as ended and closes on 10 May.
    const QDate end = lastTest.addDays(kSeasonBreakDays) < today ? lastTest : today;
    // Both ends count, hence the added day: a season ending on 21 June 2024 starts on 22 June 2023
    // at the earliest.
    const QDate start = std::max(dayOf(times[first]), end.addMonths(-12).addDays(1));
    // A test dated after today can put the start behind the end; the smaller of the two then gives
    // a range of one day.
    return LogDays{std::min(start, end), end};
}

TrendWindow::TrendWindow(TrendData data, EntryLookup lookup, DaysLoader loader)
    : QWidget(nullptr), m_all(std::move(data)), m_lookup(std::move(lookup)), m_loader(std::move(loader))
{
    // The initializer of a static local runs once, so the factory is installed a single time
    // however many windows are opened.
    static const bool accessible = (QAccessible::installFactory(trendWindowAccessible), true);
    Q_UNUSED(accessible);
    m_data = m_all;
    buildFrame();
    createTestChoice();
    createChartArea();
    buildContent();
    // Set once, before the window is shown: what the controls, the point's
    // details and the least of the charts' area need.
    setMinimumSize(m_layout->minimumSize());
    fitToScreen();
    // The arrow keys step through the tests at once.
    if (!m_charts.empty())
        m_charts.front()->setFocus();
}

void TrendWindow::buildFrame()
{
    setObjectName(QStringLiteral("frmTrends"));
    setWindowTitle(QStringLiteral("Pool Test Trends"));
    applyFrame(this, FrameButtons::MinMaxClose);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);

    auto *close = new QAction(this);
    close->setObjectName(QStringLiteral("actCloseTrends"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WindowShortcut);
    // No menu holds this action, and a shortcut works only for an action that has been added to a
    // widget.
    addAction(close);
    connect(close, &QAction::triggered, this, &QWidget::close);
}

void TrendWindow::createTestChoice()
{
    m_choice = new DaysChoice(logDaysOf(m_all), std::nullopt, bool(m_loader), this);
    connect(m_choice, &DaysChoice::changed, this, &TrendWindow::chooseTests);
    m_layout->addWidget(m_choice);
    m_layout->addLayout(createQuickChoices());
}

void TrendWindow::createChartArea()
{
    // Each chart keeps the height its labels need; where the window is
    // lower than the five of them (a 1024 x 600 screen), they scroll, and
    // the controls above and the point's details below stay in view.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("trendCharts"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(kMinChartsHeight);
    // The stretch of 1 gives the charts the height left over by the controls above and the label
    // below.
    m_layout->addWidget(m_scroll, 1);
    // A chart given the focus comes into view whole: after the scroll area
    // has brought what it takes for its cursor (its top) into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_content && m_content->isAncestorOf(now))
            QMetaObject::invokeMethod(this, [this, now = QPointer<QWidget>(now)] { keepInView(now); },
                                      Qt::QueuedConnection);
    });

    m_pointLabel = new QLabel(kPointHint, this);
    m_pointLabel->setObjectName(QStringLiteral("lblTrendPoint"));
    m_pointLabel->setWordWrap(true);
    // The label shows comments typed by the user; as plain text, a "<" in one of them is not read
    // as markup.
    m_pointLabel->setTextFormat(Qt::PlainText);
    m_pointLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pointLabel->setAccessibleName(QStringLiteral("Selected point"));
    // Three lines plus the 4 pixels of margin above and below are kept free, so that choosing a
    // point with a few lines of details does not shift the charts.
    m_pointLabel->setMinimumHeight(m_pointLabel->fontMetrics().lineSpacing() * 3 + 8);
    m_pointLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pointLabel->setContentsMargins(4, 4, 4, 4);
    m_layout->addWidget(m_pointLabel);
}

QLayout *TrendWindow::createQuickChoices()
{
    m_last30 = addButton("cmdLast30Days", QStringLiteral("Last &30 days"),
                         QStringLiteral("The tests of the last 30 days, today's included"), this);
    m_season = addButton("cmdThisSeason", QStringLiteral("This &season"),
                         QStringLiteral("The tests since the last break of more than six weeks without a test"),
                         this);
    m_last12 = addButton("cmdLast12Months", QStringLiteral("Last 1&2 months"),
                         QStringLiteral("The tests of the last 12 months, today's included"), this);
    m_zoomIn = addButton("cmdZoomIn", QStringLiteral("Zoom &in"),
                         QStringLiteral("Show less time, in more detail (+ on a chart, or the mouse wheel)"), this);
    m_zoomOut = addButton("cmdZoomOut", QStringLiteral("Zoom o&ut"),
                          QStringLiteral("Show more time (\u2212 on a chart, or the mouse wheel)"), this);
    m_whole = addButton("cmdWholeRange", QStringLiteral("&Whole range"),
                        QStringLiteral("Show all the days chosen again (0 on a chart)"), this);
    connect(m_last30, &QPushButton::clicked, this, [this] {
        // Today is one of the 30 days, so the start lies 29 days back: on 30 June the range begins
        // on 1 June.
        const QDate today = QDate::currentDate();
        m_choice->choose(LogDays{today.addDays(-29), today});
    });
    connect(m_season, &QPushButton::clicked, this, [this] {
        // The season is worked out from m_all, not from m_data, so that a narrower choice of days
        // now in force cannot cut it short.
        if (const auto season = seasonOf(m_all, QDate::currentDate()))
            m_choice->choose(season);
    });
    connect(m_last12, &QPushButton::clicked, this, [this] {
        const QDate today = QDate::currentDate();
        m_choice->choose(LogDays{today.addMonths(-12).addDays(1), today});
    });
    // Both buttons zoom about the middle of the time shown, so the range shrinks or grows by the
    // same amount on each side.
    connect(m_zoomIn, &QPushButton::clicked, this,
            [this] { zoomBy(0.5, (m_shown.fromMs + m_shown.toMs) / 2.0); });
    connect(m_zoomOut, &QPushButton::clicked, this,
            [this] { zoomBy(2.0, (m_shown.fromMs + m_shown.toMs) / 2.0); });
    connect(m_whole, &QPushButton::clicked, this, &TrendWindow::showWholeRange);

    auto *row = new QHBoxLayout;
    for (QPushButton *b : {m_last30, m_season, m_last12})
        row->addWidget(b);
    row->addStretch(1);
    for (QPushButton *b : {m_zoomIn, m_zoomOut, m_whole})
        row->addWidget(b);
    return row;
}

void TrendWindow::fitToScreen()
{
    fitWindowToScreen(this, QSize(760, 760));
}

void TrendWindow::keepInView(QWidget *chart)
{
    if (!chart || !m_content || !m_content->isAncestorOf(chart))
        return;
    // The chart's place is taken in the content's coordinates, which ensureVisible() expects. A
    // margin of half the size around the centre takes in the whole chart: at a height of 115 the
    // centre lies 57 below the top and the margin is 58.
    const QRect at(chart->mapTo(m_content, QPoint(0, 0)), chart->size());
    m_scroll->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1, at.height() / 2 + 1);
}

// The day controls learn the new extent of the log before the data is read. If the chosen days
// cannot be read again, all the tests are drawn instead, while m_days stays set and the axis still
// spans those days.
void TrendWindow::setData(TrendData data)
{
    m_all = std::move(data);
    m_choice->setLogDays(logDaysOf(m_all));
    // The days chosen, read again; all the tests are at hand.
    if (!m_days || !load(m_days))
        m_data = m_all;
    redraw();
}

void TrendWindow::redraw()
{
    QToolTip::hideText();
    // takeWidget() hands the content over to the caller, so it has to be deleted here. The chart
    // views are its children and go with it, which is why the pointers in m_charts are cleared
    // before anything can use them.
    delete m_scroll->takeWidget();
    m_content = nullptr;
    m_charts.clear();
    buildContent();
}

// m_data is replaced only after a successful read. On false it still holds what the charts were
// drawn from, and the caller decides what to do next.
bool TrendWindow::load(const std::optional<LogDays> &days)
{
    if (!days) {
        m_data = m_all;
        return true;
    }
    if (!m_loader)
        return false;
    LogResult<TrendData> loaded = m_loader(days);
    if (!reportLogStatus(loaded, this))
        return false;
    m_data = std::move(loaded.value);
    return true;
}

void TrendWindow::chooseTests()
{
    std::optional<LogDays> days;
    // An unchanged choice stops here, since a rebuild would throw away the zoom and the chosen
    // point.
    if (!m_choice->chosenDays(days) || days == m_days)
        return;
    if (!load(days))
        return;
    // Set only after load() has succeeded, so that after a failed read m_days still names the days
    // the charts show.
    m_days = days;
    redraw();
}

void TrendWindow::buildContent()
{
    m_content = new QWidget;
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildContent() also resets the zoom: the shown range starts out as the full one, taken from
    // the chosen days or, without a choice, from the data.
    m_full = m_days ? rangeOf(*m_days) : trendTimeRange(m_data);
    m_shown = m_full;
    // With days chosen, a message replaces the charts only if there are no tests at all; without a
    // choice, trendShortageText() decides from the number of entries.
    const QString shortage = !m_days             ? trendShortageText(m_data.entries)
        : m_data.entries == 0                    ? QStringLiteral("No tests were recorded on these days.")
                                                 : QString();
    if (!shortage.isEmpty())
        addShortage(shortage);
    else
        addCharts();
    // The scroll area takes ownership here. The content gets its layout first, because Qt does not
    // show a widget whose layout is added after this call.
    m_scroll->setWidget(m_content);
    m_pointLabel->setText(kPointHint);
    m_pointLabel->setAccessibleDescription({});
    m_pointLabel->setVisible(!m_charts.empty());
    updateControls();
}

void TrendWindow::addShortage(const QString &sentence)
{
    auto *label = new QLabel(sentence, m_content);
    label->setObjectName(QStringLiteral("lblTrendsEmpty"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(sentence);
    m_content->layout()->addWidget(label);
}

void TrendWindow::addCharts()
{
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    std::vector<QChart *> charts;
    for (TrendReading reading : kTrendReadings) {
        const bool last = reading == kTrendReadings.back();
        const TrendSeries &series = m_data.of(reading);
        auto *view = new TrendChartView(reading, series, m_full, last, m_content);
        // Lower, and Qt Charts cuts four value labels to "..." (at 100 it
        // does); the last has the dates under it too.
        view->setMinimumHeight(last ? 145 : 115);
        // The stretch of 5 to 4 follows the least heights of 145 and 115, so the last chart keeps
        // room for its dates as the window grows.
        layout->addWidget(view, last ? 5 : 4);
        charts.push_back(view->chart());
        m_charts.push_back(view);
        connect(view, &TrendChartView::pointedAt, this, &TrendWindow::showTip);
        connect(view, &TrendChartView::pointedAway, this, &TrendWindow::hideTip);
        connect(view, &TrendChartView::sampleChosen, this, &TrendWindow::showChoice);
        connect(view, &TrendChartView::zoomRequested, this, &TrendWindow::zoomBy);
        connect(view, &TrendChartView::panRequested, this, &TrendWindow::panBy);
        connect(view, &TrendChartView::wholeRangeRequested, this, &TrendWindow::showWholeRange);
        connect(view, &TrendChartView::followRequested, this, &TrendWindow::follow);

        const QString leftOut = trendLeftOutText(reading, series);
        if (!leftOut.isEmpty()) {
            auto *note = new QLabel(leftOut, m_content);
            note->setObjectName(QStringLiteral("lblLeftOut") + trendReadingInfo(reading).key);
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setContentsMargins(4, 0, 4, 2);
            layout->addWidget(note);
        }
    }
    // Queued, so each chart has finished its own layout first; tied to the
    // content, so no call is left pending once the charts are gone.
    for (QChart *chart : charts)
        connect(chart, &QChart::plotAreaChanged, m_content, [charts] { alignTrendPlotAreas(charts); },
                Qt::QueuedConnection);
}

void TrendWindow::zoomBy(double factor, double anchorMs)
{
    if (m_charts.empty())
        return;
    const double span = double(m_shown.toMs - m_shown.fromMs);
    const double fullSpan = double(m_full.toMs - m_full.fromMs);
    // std::clamp needs a lower bound no greater than the upper one. If the full range is only 30
    // minutes, the lower bound drops from an hour to those 30 minutes.
    const double wanted = std::clamp(span * factor, std::min(kMinShownMs, fullSpan), fullSpan);
    anchorMs = std::clamp(anchorMs, double(m_shown.fromMs), double(m_shown.toMs));
    // The anchor keeps its place on screen.
    const double from = anchorMs - (anchorMs - m_shown.fromMs) * (wanted / span);
    showShownRange({qint64(std::llround(from)), qint64(std::llround(from + wanted))});
}

void TrendWindow::panBy(double deltaMs)
{
    if (m_charts.empty())
        return;
    // Both ends move by the same rounded amount, so the span stays exact to the millisecond; the
    // limits are left to showShownRange().
    showShownRange({m_shown.fromMs + qint64(std::llround(deltaMs)), m_shown.toMs + qint64(std::llround(deltaMs))});
}

void TrendWindow::showWholeRange()
{
    if (!m_charts.empty())
        showShownRange(m_full);
}

void TrendWindow::follow(qint64 timeMs)
{
    const qint64 span = m_shown.toMs - m_shown.fromMs;
    // A twentieth of the span at each side counts as too near the edge. With 0 to 100 h shown, a
    // test at 97 h is past 95 h, so the range moves by 47 h to put it in the middle, as far as the
    // full range allows.
    const qint64 edge = span / 20;
    if (timeMs >= m_shown.fromMs + edge && timeMs <= m_shown.toMs - edge)
        return;
    panBy(double(timeMs - (m_shown.fromMs + span / 2)));
}

void TrendWindow::showShownRange(const TrendTimeRange &range)
{
    // Within the days chosen, however far it was asked to go.
    const qint64 span = std::min(range.toMs - range.fromMs, m_full.toMs - m_full.fromMs);
    // The range is shifted, not cut, when it runs over an end: asked for 80 to 120 within 0 to
    // 100, it keeps its span of 40 and becomes 60 to 100.
    const qint64 from = std::clamp(range.fromMs, m_full.fromMs, m_full.toMs - span);
    const TrendTimeRange shown{from, from + span};
    if (shown.fromMs == m_shown.fromMs && shown.toMs == m_shown.toMs)
        return;
    m_shown = shown;
    for (TrendChartView *view : m_charts)
        setTrendTimeRange(view->chart(), m_shown);
    updateControls();
}

void TrendWindow::updateControls()
{
    // The quick choices need a loader to read the days with, and at least one test in the whole
    // log, whatever the charts now show.
    const bool days = bool(m_loader) && m_all.entries > 0;
    for (QPushButton *b : {m_last30, m_season, m_last12})
        b->setEnabled(days);
    const bool charts = !m_charts.empty();
    const bool zoomed = m_shown.fromMs != m_full.fromMs || m_shown.toMs != m_full.toMs;
    m_zoomIn->setEnabled(charts && m_shown.toMs - m_shown.fromMs > kMinShownMs);
    m_zoomOut->setEnabled(charts && zoomed);
    m_whole->setEnabled(charts && zoomed);
}

std::optional<QString> TrendWindow::describe(TrendReading reading, const TrendSample &sample)
{
    // The entry is looked up at the moment of asking, so the text follows the log rather than the
    // chart's data. Without a lookup the result is the same as for a missing entry.
    const std::optional<LogEntry> entry = m_lookup ? m_lookup(sample.id) : std::nullopt;
    if (!entry)
        return std::nullopt;
    return describeEntry(reading, *entry);
}

void TrendWindow::showTip(TrendReading reading, const TrendSample &sample, const QPoint &globalPos)
{
    // The text is escaped before its line breaks become tags; the other way round, the tags would
    // be escaped too and shown as characters.
    const auto text = describe(reading, sample);
    if (!text) {
        QToolTip::hideText();
        return;
    }
    // Rich text on purpose, escaped, so a comment is shown as typed.
    QToolTip::showText(globalPos + QPoint(8, 8),
                       QStringLiteral("<qt>")
                           + text->toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                           + QStringLiteral("</qt>"),
                       this);
}

void TrendWindow::hideTip()
{
    QToolTip::hideText();
}

void TrendWindow::showChoice(TrendReading reading, const TrendSample &sample)
{
    // One chosen point in the whole window.
    for (TrendChartView *view : m_charts)
        if (view->reading() != reading)
            view->clearChoice();
    const auto text = describe(reading, sample);
    m_pointLabel->setText(text ? *text : QStringLiteral("This test is no longer in the log."));
    // The label's name stays "Selected point"; what it shows is its
    // description, and is told as it changes.
    const QString spoken = QString(m_pointLabel->text()).replace(QLatin1Char('\n'), QStringLiteral(", "));
    m_pointLabel->setAccessibleDescription(spoken);
    announce(m_pointLabel, spoken);
}

} // namespace tw::ui
