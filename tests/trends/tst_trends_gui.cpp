// The trend window and its charts, fed from a real log file: what each
// chart plots and leaves out, its axes, the tint of its band, pointing,
// clicking and the arrow keys, the window's names for a screen reader and
// its fit on a small screen; and the thinning that keeps a million
// readings to a few thousand points with a lone spike still in them.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/TrendChart.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendData.h"
#include "ui/logmodule/TrendWindow.h"

#include "core/Chemistry.h"
#include "core/LooseValue.h"

#include "log/TestLog.h"

#include <QAccessible>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QRegularExpression>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <QValueAxis>

using tw::LogEntry;
using tw::TestLog;
using tw::ui::TrendChartView;
using tw::ui::TrendReading;
using tw::ui::TrendWindow;

namespace {

QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Out of time order, as a log may hold them; a pH typed as 74.
QList<LogEntry> sampleLog()
{
    return {
        {0, at("2024-06-20T18:00:00Z"), {"7.9", "84", "420", "130"}, "after the heat wave", true},
        {0, at("2024-06-10T08:15:00Z"), {"74", "80", "350", "110"}, "<b>bold?</b> & fine", true},
        {0, at("2024-06-01T09:30:00Z"), {"7.1", "78", "180", "70"}, "", true},
    };
}

template <typename Series>
Series *series(TrendChartView *view, const char *name)
{
    return view ? view->chart()->findChild<Series *>(QString::fromLatin1(name)) : nullptr;
}

// The part of a widget its window shows: its rectangle as every parent
// (a scroll area's viewport among them) clips it.
QRect shownPart(const QWidget *widget)
{
    QRect part = widget->rect();
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        part &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
    return part;
}

QList<QPointF> expected(std::initializer_list<std::pair<const char *, double>> points)
{
    QList<QPointF> out;
    for (const auto &[time, value] : points)
        out << QPointF(at(time).toMSecsSinceEpoch(), value);
    return out;
}

} // namespace

class TestTrendsGui : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::shared_ptr<TestLog> m_log;

    // A window on a fresh log of `entries`, as "Show trends…" makes it.
    std::unique_ptr<TrendWindow> windowOn(const QList<LogEntry> &entries)
    {
        m_log.reset();
        const QString path = m_dir.filePath(QStringLiteral("%1-%2.sqlite")
                                                .arg(QTest::currentTestFunction())
                                                .arg(QTest::currentDataTag() ? QTest::currentDataTag() : ""));
        QFile::remove(path);
        m_log = std::make_shared<TestLog>(path);
        if (!entries.isEmpty() && !m_log->appendAll(entries).ok())
            return nullptr;
        auto data = tw::ui::loadTrendData(*m_log);
        if (!data.ok())
            return nullptr;
        return std::make_unique<TrendWindow>(data.value, [log = m_log](qint64 id) -> std::optional<LogEntry> {
            auto found = log->entry(id);
            return found.ok() ? std::optional<LogEntry>(found.value) : std::nullopt;
        });
    }
    TrendChartView *chart(TrendWindow &window, const char *key)
    {
        return window.findChild<TrendChartView *>(QStringLiteral("chart") + QString::fromLatin1(key));
    }

private slots:
    void cleanup()
    {
        QToolTip::hideText();
        tw::test::verifyNoWindowLeft();
    }

    void chartsPlotTheReadingsInTimeOrder();
    void bandIsATintWithAnEdge();
    void timeTicksFallOnRoundDates_data();
    void timeTicksFallOnRoundDates();
    void tooFewEntriesGiveASentence_data();
    void tooFewEntriesGiveASentence();
    void readingsThatCannotBeTrueAreLeftOut_data();
    void readingsThatCannotBeTrueAreLeftOut();
    void clickingAPointShowsItsDetails();
    void clickThenShowingAfreshTouchesNoFreedPoints();
    void hoveringAPointShowsATooltip();
    void arrowKeysStepThroughThePoints();
    void screenReadersHearAWindowAndEachChart();
    void windowFitsTheScreen();
    void loneSpikeSurvivesAMillionReadings();
    void indexOfEveryDistinctTestIsCalculateSis();
};

void TestTrendsGui::chartsPlotTheReadingsInTimeOrder()
{
    auto window = windowOn(sampleLog());
    QVERIFY(window);
    const std::vector<std::pair<const char *, QList<QPointF>>> want = {
        // The pH of 74 is left out, and said so under the chart.
        {"Ph", expected({{"2024-06-01T09:30:00Z", 7.1}, {"2024-06-20T18:00:00Z", 7.9}})},
        {"Temp", expected({{"2024-06-01T09:30:00Z", 78}, {"2024-06-10T08:15:00Z", 80}, {"2024-06-20T18:00:00Z", 84}})},
        {"Calcium", expected({{"2024-06-01T09:30:00Z", 180}, {"2024-06-10T08:15:00Z", 350}, {"2024-06-20T18:00:00Z", 420}})},
        {"Alkalinity", expected({{"2024-06-01T09:30:00Z", 70}, {"2024-06-10T08:15:00Z", 110}, {"2024-06-20T18:00:00Z", 130}})},
    };
    for (const auto &[key, points] : want) {
        TrendChartView *view = chart(*window, key);
        QVERIFY2(view, key);
        QCOMPARE(series<QLineSeries>(view, "line")->points(), points);
        // Few points: each has its dot.
        QCOMPARE(series<QScatterSeries>(view, "points")->points(), points);
    }
    auto *note = window->findChild<QLabel *>(QStringLiteral("lblLeftOutPh"));
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("1 test is not shown: its pH reading is outside 0\u201314."));
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("lblLeftOutTemp")));
    // One time range for all, time labels under the last chart only.
    auto *first = static_cast<QCategoryAxis *>(chart(*window, "Ph")->chart()->axes(Qt::Horizontal).at(0));
    auto *last = static_cast<QCategoryAxis *>(chart(*window, "Si")->chart()->axes(Qt::Horizontal).at(0));
    QCOMPARE(first->min(), last->min());
    QCOMPARE(first->max(), last->max());
    QVERIFY(!first->labelsVisible() && last->labelsVisible());
    QVERIFY(first->min() < at("2024-06-01T09:30:00Z").toMSecsSinceEpoch());
    QVERIFY(first->max() > at("2024-06-20T18:00:00Z").toMSecsSinceEpoch());
}

// Not the Chemistry tab's pure green: a light translucent tint with a
// darker edge line, on the trend window as on the printed page.
void TestTrendsGui::bandIsATintWithAnEdge()
{
    auto window = windowOn(sampleLog());
    QVERIFY(window);
    auto *band = series<QAreaSeries>(chart(*window, "Calcium"), "band");
    QVERIFY(band);
    const QColor fill = band->brush().color();
    QVERIFY(fill != QColor(0, 255, 0));
    QVERIFY(fill.green() > fill.red() && fill.green() > fill.blue());
    QVERIFY2(fill.alpha() < 100, "a tint, not a block of ink");
    const QColor edge = band->pen().color();
    QVERIFY(band->pen().style() != Qt::NoPen);
    QVERIFY(edge.alpha() == 255 && edge.green() > edge.red() && qGray(edge.rgb()) < qGray(QColor(0, 255, 0).rgb()));
    QCOMPARE(band->upperSeries()->points().at(0).y(), 400.0);
    QCOMPARE(band->lowerSeries()->points().at(0).y(), 200.0);
    // The temperature has no good range.
    QVERIFY(!series<QAreaSeries>(chart(*window, "Temp"), "band"));

    // Over a dark window the tint is still a tint: drawn on black it stays
    // dark green, not a glaring block.
    QImage dark(10, 10, QImage::Format_RGB32);
    dark.fill(Qt::black);
    QPainter painter(&dark);
    painter.fillRect(dark.rect(), fill);
    painter.end();
    const QColor onDark = dark.pixelColor(5, 5);
    QVERIFY(onDark.green() > 0 && onDark.green() < 100);
}

void TestTrendsGui::timeTicksFallOnRoundDates_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("kind");
    QTest::newRow("two days: hours") << at("2024-06-01T09:30:00Z") << at("2024-06-03T07:00:00Z") << "hours";
    QTest::newRow("ten days: days") << at("2024-06-01T09:30:00Z") << at("2024-06-11T07:00:00Z") << "days";
    QTest::newRow("two months: weeks") << at("2024-05-04T09:30:00Z") << at("2024-07-10T07:00:00Z") << "weeks";
    QTest::newRow("a season: months") << at("2024-04-04T09:30:00Z") << at("2024-09-10T07:00:00Z") << "months";
    QTest::newRow("twenty years: years") << at("2004-04-04T09:30:00Z") << at("2024-09-10T07:00:00Z") << "years";
}

void TestTrendsGui::timeTicksFallOnRoundDates()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QString, kind);
    const auto ticks = tw::ui::trendTimeTicks({from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()});
    QVERIFY(ticks.size() >= 2 && ticks.size() <= 6);
    qint64 previousGap = -1;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ticks[i].atMs);
        QVERIFY(t >= from && t <= to);
        QCOMPARE(t.time().minute(), 0);
        if (kind != "hours")
            QCOMPARE(t.time(), QTime(0, 0));
        if (kind == "weeks")
            QCOMPARE(t.date().dayOfWeek(), 1);
        if (kind == "months" || kind == "years")
            QCOMPARE(t.date().day(), 1);
        if (kind == "years")
            QCOMPARE(t.date().month(), 1);
        if (kind == "hours" || kind == "days" || kind == "weeks") {
            // Evenly spaced (a change of clocks aside: an hour at most).
            if (i > 0) {
                const qint64 gap = ticks[i].atMs - ticks[i - 1].atMs;
                if (previousGap >= 0)
                    QVERIFY(std::abs(gap - previousGap) <= 3600 * 1000);
                previousGap = gap;
            }
        }
        QVERIFY(!ticks[i].label.isEmpty());
    }
}

void TestTrendsGui::tooFewEntriesGiveASentence_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("none") << 0 << "The log has no entries yet, so there are no trends to show. "
                                  "Record your water tests with \"Append to Log\" on the Chemistry tab.";
    QTest::newRow("one") << 1 << "The log has only one entry so far. Trends need at least two tests; "
                                 "record another with \"Append to Log\" on the Chemistry tab.";
}

void TestTrendsGui::tooFewEntriesGiveASentence()
{
    QFETCH(int, entries);
    QFETCH(QString, sentence);
    auto window = windowOn(sampleLog().mid(0, entries));
    QVERIFY(window);
    window->show();
    auto *label = window->findChild<QLabel *>(QStringLiteral("lblTrendsEmpty"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), sentence);
    QVERIFY(window->findChildren<TrendChartView *>().isEmpty());

    // Fed a fuller log later, the same window draws its charts.
    QVERIFY(m_log->appendAll(sampleLog()).ok());
    window->setData(tw::ui::loadTrendData(*m_log).value);
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("lblTrendsEmpty")));
    QCOMPARE(window->findChildren<TrendChartView *>().size(), 5);
}

// Readings kept as typed by earlier versions: a chart plots only those in a
// sane range, scales to them (a span when all are alike) and says how many
// it left out; no axis says "inf" or "nan", and Qt warns of nothing.
void TestTrendsGui::readingsThatCannotBeTrueAreLeftOut_data()
{
    QTest::addColumn<QStringList>("temps");
    QTest::addColumn<QStringList>("calcium");
    QTest::addColumn<int>("tempLeftOut");
    QTest::addColumn<int>("calciumLeftOut");
    QTest::newRow("huge temperatures") << QStringList{"1e308", "-1e308", "80", "82"}
                                       << QStringList{"300", "310", "320", "330"} << 2 << 0;
    QTest::newRow("identical huge calcium") << QStringList{"80", "81", "82", "83"}
                                            << QStringList{"1e17", "1e17", "1e17", "1e17"} << 0 << 4;
    QTest::newRow("all alike") << QStringList{"80", "80", "80", "80"}
                               << QStringList{"250", "250", "250", "250"} << 0 << 0;
    QTest::newRow("one sane among typos") << QStringList{"800", "80", "-900", "8000"}
                                          << QStringList{"250", "-5", "250", "99999"} << 3 << 2;
}

void TestTrendsGui::readingsThatCannotBeTrueAreLeftOut()
{
    QFETCH(QStringList, temps);
    QFETCH(QStringList, calcium);
    QFETCH(int, tempLeftOut);
    QFETCH(int, calciumLeftOut);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QList<LogEntry> entries;
    for (int i = 0; i < temps.size(); ++i)
        entries << LogEntry{0, at("2024-06-01T09:30:00Z").addDays(i), {"7.4", temps[i], calcium[i], "100"}, {}, true};
    auto window = windowOn(entries);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const auto &[key, leftOut] : {std::pair{"Temp", tempLeftOut}, std::pair{"Calcium", calciumLeftOut}}) {
        TrendChartView *view = chart(*window, key);
        QCOMPARE(series<QLineSeries>(view, "line")->count(), int(temps.size()) - leftOut);
        auto *axis = static_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).at(0));
        QVERIFY(std::isfinite(axis->min()) && std::isfinite(axis->max()));
        QVERIFY2(axis->max() - axis->min() >= 1, key);
        QVERIFY(axis->max() < 1e6 && axis->min() > -1e6);
        for (const QPointF &p : series<QLineSeries>(view, "line")->points())
            QVERIFY(p.y() >= axis->min() && p.y() <= axis->max());
        auto *note = window->findChild<QLabel *>(QStringLiteral("lblLeftOut") + key);
        if (leftOut == 0) {
            QVERIFY(!note);
        } else {
            QVERIFY(note);
            QVERIFY2(note->text().startsWith(leftOut == 1 ? QStringLiteral("1 test is not shown")
                                                          : QStringLiteral("%1 tests are not shown").arg(leftOut)),
                     qPrintable(note->text()));
        }
    }
    // Painted, too, without a warning (failOnWarning above).
    QImage image(window->size(), QImage::Format_RGB32);
    window->render(&image);
}

void TestTrendsGui::clickingAPointShowsItsDetails()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TrendChartView *view = chart(*window, "Calcium");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->positionOf(1));

    auto *label = window->findChild<QLabel *>(QStringLiteral("lblTrendPoint"));
    QVERIFY(label);
    const QString when = at("2024-06-10T08:15:00Z").toLocalTime().toString("yyyy-MM-dd HH:mm");
    QCOMPARE(label->text(), when + "\nCH: 350 ppm\n<b>bold?</b> & fine");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(view->chosen(), 1);
    QCOMPARE(series<QScatterSeries>(view, "chosen")->points(), expected({{"2024-06-10T08:15:00Z", 350}}));

    // A click on another chart's point moves the one choice there.
    TrendChartView *ta = chart(*window, "Alkalinity");
    QTest::mouseClick(ta->viewport(), Qt::LeftButton, {}, ta->positionOf(0));
    const QString first = at("2024-06-01T09:30:00Z").toLocalTime().toString("yyyy-MM-dd HH:mm");
    QCOMPARE(label->text(), first + "\nTA: 70 ppm\n(no comment)");
    QCOMPARE(view->chosen(), -1);
    QVERIFY(series<QScatterSeries>(view, "chosen")->points().isEmpty());
    // Far from every point, a click chooses nothing.
    QTest::mouseClick(ta->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(ta->chosen(), 0);
}

// The window shown afresh right after a click, before the event loop comes
// round: nothing may reach the points the old charts owned (AddressSanitizer
// caught a queued click doing so).
void TestTrendsGui::clickThenShowingAfreshTouchesNoFreedPoints()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TrendChartView *view = chart(*window, "Calcium");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->positionOf(1));
    window->setData(tw::ui::loadTrendData(*m_log).value);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(window->charts().size(), 5u);
    QVERIFY(window->charts()[2]->chosen() < 0);
}

void TestTrendsGui::hoveringAPointShowsATooltip()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TrendChartView *view = chart(*window, "Temp");
    const QPoint pos = view->positionOf(2);
    QTest::mouseMove(view->viewport(), pos - QPoint(40, 0));
    QTest::mouseMove(view->viewport(), pos + QPoint(3, -2));
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains("Temp: 84 °F<br>after the heat wave"), qPrintable(QToolTip::text()));
    QTest::mouseMove(view->viewport(), QPoint(2, 2));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestTrendsGui::arrowKeysStepThroughThePoints()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TrendChartView *view = chart(*window, "Temp");
    QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
    view->setFocus();
    auto *label = window->findChild<QLabel *>(QStringLiteral("lblTrendPoint"));
    auto shown = [](const char *iso) { return at(iso).toLocalTime().toString("yyyy-MM-dd HH:mm"); };
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(label->text(), shown("2024-06-01T09:30:00Z") + "\nTemp: 78 °F\n(no comment)");
    QVERIFY(QToolTip::isVisible());
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(label->text(), shown("2024-06-10T08:15:00Z") + "\nTemp: 80 °F\n<b>bold?</b> & fine");
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->chosen(), 2);
    QTest::keyClick(view, Qt::Key_Right);   // stays on the last
    QCOMPARE(view->chosen(), 2);
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(view->chosen(), 1);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->chosen(), 0);
}

void TestTrendsGui::screenReadersHearAWindowAndEachChart()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Window);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Pool Test Trends"));
    const std::pair<const char *, const char *> want[] = {
        {"Ph", "pH, 2 tests from 2024-06-01 to 2024-06-20, latest 7.9, 2 outside 7.2\u20137.8"},
        {"Temp", "Temp, 3 tests from 2024-06-01 to 2024-06-20, latest 84 °F"},
        {"Calcium", "CH, 3 tests from 2024-06-01 to 2024-06-20, latest 420 ppm, 2 outside 200\u2013400"},
        {"Alkalinity", "TA, 3 tests from 2024-06-01 to 2024-06-20, latest 130 ppm, 2 outside 80\u2013120"},
    };
    for (const auto &[key, description] : want) {
        TrendChartView *view = chart(*window, key);
        QAccessibleInterface *chartFace = QAccessible::queryAccessibleInterface(view);
        QVERIFY(chartFace);
        QVERIFY(chartFace->text(QAccessible::Name).endsWith(QStringLiteral(" chart")));
        QCOMPARE(chartFace->text(QAccessible::Description), QString::fromUtf8(description));
    }
    // Ctrl+W closes it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(chart(*window, "Ph"), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
}

// Opened within the screen's room with space left for a title bar and a
// panel, resizable, and at that size and at its smallest every control in
// full view and every chart, scrolled to, whole with all its labels. The
// suite runs on a 1024 x 600 screen, and on a 1280 x 720 one at scale 2.
void TestTrendsGui::windowFitsTheScreen()
{
    auto window = windowOn(sampleLog());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect room = window->screen()->availableGeometry();
    const auto where = [&] {
        return QStringLiteral("%1x%2 on %3x%4").arg(window->width()).arg(window->height())
            .arg(room.width()).arg(room.height());
    };
    QVERIFY2(room.contains(window->frameGeometry()), qPrintable(where()));
    QVERIFY2(window->height() + 40 <= room.height(), qPrintable(where()));
    QVERIFY(window->maximumSize().width() > window->minimumSize().width());   // resizable
    for (const QSize size : {window->size(), window->minimumSize()}) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QVERIFY2(room.contains(window->frameGeometry()), qPrintable(where()));
        QCoreApplication::processEvents();
        const QList<QWidget *> controls = window->findChildren<QWidget *>(
            QRegularExpression(QStringLiteral("^(opt|dte|cmd|lblTrendPoint)")));
        QVERIFY(controls.size() >= 10);
        for (QWidget *control : controls) {
            QVERIFY2(shownPart(control) == control->rect(), qPrintable(control->objectName()));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(control->objectName()));
        }
        // Tab reaches each chart and brings it into view.
        TrendChartView *first = window->charts().front();
        first->setFocus(Qt::TabFocusReason);
        for (TrendChartView *view : window->charts()) {
            if (view != first)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), view);
            QCoreApplication::processEvents();
            QVERIFY(view->height() >= view->minimumHeight());
            QVERIFY2(shownPart(view) == view->rect(), qPrintable(view->objectName()));
            // Every value label whole: Qt Charts cuts a label that has no
            // room to "...".
            const auto *axis = static_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).at(0));
            QVERIFY(axis->labelsVisible());
            QVERIFY(view->chart()->plotArea().height() > 40);
            for (const QGraphicsItem *item : view->scene()->items())
                if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item); text && text->isVisible())
                    QVERIFY2(!text->toPlainText().contains(QStringLiteral("...")),
                             qPrintable(view->objectName() + QStringLiteral(": ") + text->toPlainText()));
        }
        // The grab of the window shows the last chart's dates: its bottom
        // strip, in view, holds text.
        TrendChartView *last = window->charts().back();
        const QImage shot = window->grab().toImage();
        const QRect strip(last->mapTo(window.get(), QPoint(0, last->height() - 20)), QSize(last->width(), 16));
        QVERIFY(window->rect().contains(strip));
        const qreal ratio = shot.devicePixelRatio();
        int ink = 0;
        for (int y = int(strip.top() * ratio); y < int(strip.bottom() * ratio); ++y)
            for (int x = int(strip.left() * ratio); x < int(strip.right() * ratio); ++x)
                ink += qGray(shot.pixel(x, y)) < 128;
        QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
    }
}

// A million readings with one spike and one dip: the chart gets a few
// thousand points, and both extremes are among them, at their own times.
void TestTrendsGui::loneSpikeSurvivesAMillionReadings()
{
    constexpr qint64 kEntries = 1'000'000;
    constexpr qint64 kSpike = 612'345;
    constexpr qint64 kDip = 87'654;
    const qint64 start = at("2006-01-01T08:00:00Z").toMSecsSinceEpoch();
    tw::ui::TrendDataBuilder builder;
    // Not in time order: the log's file order is any order.
    for (qint64 k = 0; k < kEntries; ++k) {
        const qint64 i = (k * 7919) % kEntries;
        TestLog::ReadingValues entry{i + 1, start + i * 10 * 60 * 1000, {7.4 + (i % 3) * 0.1, 80, 300, 100}};
        if (i == kSpike)
            entry.readings.ph = 9.9;
        if (i == kDip)
            entry.readings.calcium = 12;
        builder.add(entry);
    }
    const tw::ui::TrendData data = builder.finish();
    QCOMPARE(data.entries, kEntries);
    const auto &ph = data.of(TrendReading::Ph);
    QVERIFY(ph.thinned);
    QCOMPARE(ph.tests, kEntries);
    QVERIFY2(ph.samples.size() <= 3000, qPrintable(QString::number(ph.samples.size())));
    QVERIFY(ph.samples.size() >= 500);
    auto found = [](const tw::ui::TrendSeries &s, qint64 id, double value) {
        return std::any_of(s.samples.begin(), s.samples.end(),
                           [&](const tw::ui::TrendSample &x) { return x.id == id && x.value == value; });
    };
    QVERIFY(found(ph, kSpike + 1, 9.9));
    QVERIFY(found(data.of(TrendReading::Calcium), kDip + 1, 12));
    QVERIFY(std::is_sorted(ph.samples.begin(), ph.samples.end(),
                           [](const auto &a, const auto &b) { return a.timeMs < b.timeMs; }));
    QCOMPARE(ph.high, 9.9);
    QCOMPARE(ph.latest.id, kEntries);

    // Drawn: the line goes through the spike, no dot per point, and the
    // axis reaches it.
    TrendChartView view(TrendReading::Ph, ph, tw::ui::trendTimeRange(data), true);
    auto *line = series<QLineSeries>(&view, "line");
    QCOMPARE(line->count(), int(ph.samples.size()));
    QVERIFY(line->points().contains(QPointF(qreal(start + kSpike * 10 * 60 * 1000), 9.9)));
    QVERIFY(!series<QScatterSeries>(&view, "points"));
    QVERIFY(static_cast<QValueAxis *>(view.chart()->axes(Qt::Vertical).at(0))->max() >= 9.9);
}

TIDEWELL_GUI_TEST_MAIN(TestTrendsGui)
#include "tst_trends_gui.moc"

// Tests whose readings all differ: more of them than are kept known, so
// the index is worked out for each and forgotten again; every plotted value is still the one "Calculate SI"
// shows for the readings, and a pH off the scale is counted, not plotted.
void TestTrendsGui::indexOfEveryDistinctTestIsCalculateSis()
{
    constexpr qint64 kEntries = 70'000;
    static_assert(kEntries > qint64(tw::ui::SiFigures::kKept));
    const auto text = [](double v) { return QString::number(v, 'g', 17).toStdString(); };
    const auto readingsOf = [&](qint64 i) {
        return tw::ChemistryInputs{i % 7000 == 0 ? "15" : text(6.8 + (i % 997) / 1000.0),
                                   text(50 + (i / 997) % 80 + 0.5), text(150 + i % 311), text(60 + i % 91)};
    };
    tw::ui::TrendDataBuilder builder;
    for (qint64 i = 0; i < kEntries; ++i) {
        builder.add({i + 1, i * 60 * 1000,
                     tw::convertReadings(readingsOf(i), [](const std::string &t) { return *tw::parseNumber(t); })});
    }
    const tw::ui::TrendData data = builder.finish();
    const auto &si = data.of(TrendReading::SaturationIndex);
    QCOMPARE(si.leftOut, kEntries / 7000);
    QCOMPARE(si.tests, kEntries - kEntries / 7000);
    QVERIFY(si.samples.size() > 500);
    for (const tw::ui::TrendSample &sample : si.samples) {
        const auto shown = tw::siFigure(readingsOf(sample.id - 1));
        QVERIFY(shown);
        QCOMPARE(QString::number(sample.value, 'f', 2), QString::fromStdString(*shown));
    }
    QCOMPARE(QString::number(si.latest.value, 'f', 2),
             QString::fromStdString(*tw::siFigure(readingsOf(kEntries - 1))));
}
