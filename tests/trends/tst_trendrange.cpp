// The trend window's choice of tests and its zoom, on a real log through
// the log commands: all tests or the days from one to another (typed, or
// the quick choices), kept while the window is open; zoom and pan by the
// wheel, a drag, the keys and the buttons, every chart's time axis and its
// date ticks following the time shown.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/TestTimeEdit.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendWindow.h"

#include "log/TestLog.h"

#include <QAccessible>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>

using tw::LogEntry;
using tw::TestLog;
using tw::ui::LogDays;
using tw::ui::TrendChartView;
using tw::ui::TrendWindow;

namespace {

const QDate kToday = QDate::currentDate();

// Two seasons: one that ended well over a year ago and reached into the
// last 12 months, and this one, 80 days old, after a break of 170 days.
QList<LogEntry> twoSeasons()
{
    QList<LogEntry> entries;
    auto add = [&](int daysAgo, int i) {
        const QDateTime at(kToday.addDays(-daysAgo), QTime(10, 0));
        entries << LogEntry{0, at.toUTC(), {QString::number(7.0 + (i % 9) / 10.0, 'f', 1), "80", "300", "100"},
                            QStringLiteral("test %1 days ago").arg(daysAgo), true};
    };
    int i = 0;
    for (int ago = 420; ago >= 250; ago -= 3)
        add(ago, i++);
    for (int ago = 80; ago >= 1; ago -= 2)
        add(ago, i++);
    return entries;
}

// The local days of the pH points a chart plots.
QList<QDate> plottedDays(TrendChartView *view)
{
    QList<QDate> days;
    auto *line = view->chart()->findChild<QLineSeries *>(QStringLiteral("line"));
    for (const QPointF &p : line->points())
        days << QDateTime::fromMSecsSinceEpoch(qint64(p.x())).date();
    return days;
}

QList<QDate> daysOf(const QList<LogEntry> &entries, const std::optional<LogDays> &days)
{
    QList<QDate> out;
    for (const LogEntry &e : entries) {
        const QDate day = e.testedAt.toLocalTime().date();
        if (!days || (day >= days->first && day <= days->last))
            out << day;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QCategoryAxis *timeAxis(TrendChartView *view)
{
    return static_cast<QCategoryAxis *>(view->chart()->axes(Qt::Horizontal).at(0));
}

// The time every chart shows, as the labelled one's axis has it.
tw::ui::TrendTimeRange shownRange(TrendWindow *window)
{
    const QCategoryAxis *axis = timeAxis(window->charts().back());
    return {qint64(axis->min()), qint64(axis->max())};
}

// The days the controls choose; none: all the tests.
std::optional<LogDays> chosenDays(TrendWindow *window)
{
    auto *some = window->findChild<QRadioButton *>(QStringLiteral("optSomeDays"));
    auto *first = window->findChild<tw::ui::DayEdit *>(QStringLiteral("dteFirstDay"));
    auto *last = window->findChild<tw::ui::DayEdit *>(QStringLiteral("dteLastDay"));
    if (!some || !some->isChecked() || !first || !last)
        return std::nullopt;
    return LogDays{first->date(), last->date()};
}

void sendWheel(TrendChartView *view, const QPoint &at, QPoint turn, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), turn, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
}

} // namespace

class TestTrendRange : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_f;

    TrendWindow *showTrends(const QList<LogEntry> &entries)
    {
        if (!entries.isEmpty() && !TestLog(TestLog::defaultPath()).appendAll(entries).ok())
            return nullptr;
        tw::ui::LogController *controller = tw::ui::controllerOf(m_f->window->logCommands());
        controller->showTrends(m_f->window.get());
        TrendWindow *window = controller->trendWindow().window();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }
    template <typename T>
    T *control(TrendWindow *window, const char *name)
    {
        auto *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    // Every chart's time axis shows what the window says it shows, with
    // its round dates inside it; fails the current test otherwise.
    void verifyAxes(TrendWindow *window)
    {
        const tw::ui::TrendTimeRange shown = shownRange(window);
        QCOMPARE(window->charts().size(), 5u);
        for (TrendChartView *view : window->charts()) {
            QCategoryAxis *axis = timeAxis(view);
            QCOMPARE(qint64(axis->min()), shown.fromMs);
            QCOMPARE(qint64(axis->max()), shown.toMs);
        }
        QCategoryAxis *labelled = timeAxis(window->charts().back());
        const QStringList labels = labelled->categoriesLabels();
        QVERIFY2(labels.size() >= 2 && labels.size() <= 6, qPrintable(labels.join(", ")));
        for (const QString &label : labels) {
            const double at = labelled->endValue(label);
            QVERIFY(at >= shown.fromMs && at <= shown.toMs);
        }
    }

private slots:
    void init() { tw::test::openMainWindowWithoutData(m_f); }
    void cleanup() { tw::test::closeMainWindowAndData(m_f); }

    // Each quick choice, and days typed from the keyboard, show exactly the
    // tests of their days on a time axis spanning those days; All tests
    // brings the whole log back.
    void theChoiceShowsExactlyItsDays_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("last 30 days") << "cmdLast30Days" << kToday.addDays(-29) << kToday;
        QTest::newRow("this season") << "cmdThisSeason" << kToday.addDays(-80) << kToday;
        QTest::newRow("last 12 months") << "cmdLast12Months" << kToday.addMonths(-12).addDays(1) << kToday;
        QTest::newRow("typed days") << "" << kToday.addDays(-300) << kToday.addDays(-270);
        QTest::newRow("typed days without tests") << "" << kToday.addDays(-200) << kToday.addDays(-100);
    }
    void theChoiceShowsExactlyItsDays()
    {
        QFETCH(QString, choice);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        const QList<LogEntry> entries = twoSeasons();
        TrendWindow *window = showTrends(entries);
        QVERIFY(window);
        QCOMPARE(plottedDays(window->charts().front()), daysOf(entries, std::nullopt));
        auto *some = control<QRadioButton>(window, "optSomeDays");
        auto *firstDay = control<tw::ui::DayEdit>(window, "dteFirstDay");
        auto *lastDay = control<tw::ui::DayEdit>(window, "dteLastDay");
        QVERIFY(some && firstDay && lastDay);
        // The log's own days are offered.
        QCOMPARE(firstDay->date(), kToday.addDays(-420));
        QCOMPARE(lastDay->date(), kToday.addDays(-2));

        if (!choice.isEmpty()) {
            auto *button = control<QPushButton>(window, qPrintable(choice));
            QVERIFY(button && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_T, Qt::AltModifier);
            QTRY_VERIFY(some->isChecked());
            for (const auto &[edit, day] : {std::pair{firstDay, first}, std::pair{lastDay, last}}) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), edit);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, day.toString(Qt::ISODate));
            }
            QTest::keyClick(lastDay, Qt::Key_Return);
        }
        const LogDays chosen{first, last};
        QCOMPARE(chosenDays(window), std::optional<LogDays>(chosen));
        const QList<QDate> expected = daysOf(entries, chosen);
        if (expected.isEmpty()) {
            QTRY_VERIFY(window->findChild<QLabel *>(QStringLiteral("lblTrendsEmpty")));
            auto *empty = control<QLabel>(window, "lblTrendsEmpty");
            QVERIFY(empty->isVisible());
            QCOMPARE(empty->text(), QStringLiteral("No tests were recorded on these days."));
        } else {
            QTRY_COMPARE(plottedDays(window->charts().front()), expected);
            for (TrendChartView *view : window->charts())
                QCOMPARE(plottedDays(view).size(), expected.size());
            // The axes span the days chosen, whatever tests they hold.
            QCOMPARE(shownRange(window).fromMs, first.startOfDay().toMSecsSinceEpoch());
            QCOMPARE(shownRange(window).toMs, last.addDays(1).startOfDay().toMSecsSinceEpoch());
            verifyAxes(window);
        }

        // All tests again.
        QTest::mouseClick(control<QRadioButton>(window, "optAllTests"), Qt::LeftButton);
        QTRY_COMPARE(plottedDays(window->charts().front()), daysOf(entries, std::nullopt));
    }

    // Asked for again ("Show trends…" once more), the window shows the log
    // as it is now for the days still chosen.
    void theChoiceIsKeptWhileTheWindowIsOpen()
    {
        QList<LogEntry> entries = twoSeasons();
        TrendWindow *window = showTrends(entries);
        QVERIFY(window);
        auto *last30Days = control<QPushButton>(window, "cmdLast30Days");
        QVERIFY(last30Days);
        QTest::mouseClick(last30Days, Qt::LeftButton);
        const std::optional<LogDays> last30 = LogDays{kToday.addDays(-29), kToday};
        QTRY_COMPARE(plottedDays(window->charts().front()), daysOf(entries, last30));
        const LogEntry today{0, QDateTime(kToday, QTime(0, 30)).toUTC(), {"7.6", "82", "310", "105"}, "new", true};
        QVERIFY(TestLog(TestLog::defaultPath()).appendAll({today}).ok());
        entries << today;
        QCOMPARE(showTrends({}), window);
        QCOMPARE(chosenDays(window), last30);
        QVERIFY(control<QRadioButton>(window, "optSomeDays")->isChecked());
        QCOMPARE(plottedDays(window->charts().front()), daysOf(entries, last30));
        QCOMPARE(plottedDays(window->charts().front()).back(), kToday);
    }

    // The wheel, a drag, the keys and the buttons zoom and pan every chart
    // alike, within the days chosen; the date ticks follow.
    void zoomAndPanMoveEveryChartAlike()
    {
        TrendWindow *window = showTrends(twoSeasons());
        QVERIFY(window);
        const tw::ui::TrendTimeRange full = shownRange(window);
        const auto span = [&] { return double(shownRange(window).toMs - shownRange(window).fromMs); };
        const double fullSpan = double(full.toMs - full.fromMs);
        TrendChartView *ph = window->charts().front();
        auto *zoomIn = control<QPushButton>(window, "cmdZoomIn");
        auto *zoomOut = control<QPushButton>(window, "cmdZoomOut");
        auto *whole = control<QPushButton>(window, "cmdWholeRange");
        QVERIFY(zoomIn && zoomOut && whole);
        QVERIFY(!zoomOut->isEnabled() && !whole->isEnabled());

        // The wheel, towards the user: in, the time under the pointer staying.
        const QPoint at(ph->viewport()->width() * 3 / 4, ph->viewport()->height() / 2);
        const double under = ph->chart()->mapToValue(ph->chart()->mapFromScene(ph->mapToScene(at))).x();
        sendWheel(ph, at, QPoint(0, 120));
        QVERIFY(qAbs(span() - fullSpan * 0.8) < 2);
        const double stillUnder = ph->chart()->mapToValue(ph->chart()->mapFromScene(ph->mapToScene(at))).x();
        QVERIFY2(qAbs(stillUnder - under) < fullSpan / 200, qPrintable(QString::number(stillUnder - under)));
        verifyAxes(window);
        QVERIFY(zoomOut->isEnabled() && whole->isEnabled());
        // Away: back out, never beyond the days chosen.
        sendWheel(ph, at, QPoint(0, -360));
        QCOMPARE(shownRange(window).fromMs, full.fromMs);
        QCOMPARE(shownRange(window).toMs, full.toMs);

        // + and − on a chart; Shift+arrows and a drag pan; 0 is the whole range.
        ph->setFocus();
        QTest::keyClick(ph, Qt::Key_Plus);
        QTest::keyClick(ph, Qt::Key_Plus);
        QVERIFY(qAbs(span() - fullSpan / 4) < 2);
        verifyAxes(window);
        QTest::keyClick(ph, Qt::Key_Minus);
        QVERIFY(qAbs(span() - fullSpan / 2) < 2);
        const qint64 before = shownRange(window).fromMs;
        QTest::keyClick(ph, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(shownRange(window).fromMs, std::min<qint64>(before + qint64(span() / 4), full.toMs - qint64(span())));
        QTest::keyClick(ph, Qt::Key_Home);   // the first test, brought into sight
        QCOMPARE(ph->chosen(), 0);
        QCOMPARE(shownRange(window).fromMs, full.fromMs);
        const qint64 left = shownRange(window).fromMs;
        const QPoint from(ph->viewport()->width() / 3, ph->viewport()->height() / 2);
        QTest::mousePress(ph->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(ph->viewport(), from - QPoint(40, 0));
        QTest::mouseMove(ph->viewport(), from - QPoint(100, 0));
        QTest::mouseRelease(ph->viewport(), Qt::LeftButton, {}, from - QPoint(100, 0));
        QVERIFY2(shownRange(window).fromMs > left, "dragging to the left shows later days");
        QVERIFY(qAbs(span() - fullSpan / 2) < 2);
        verifyAxes(window);
        QTest::keyClick(ph, Qt::Key_End);
        QVERIFY(shownRange(window).toMs >= ph->samples().back().timeMs);
        QTest::keyClick(ph, Qt::Key_0);
        QCOMPARE(shownRange(window).fromMs, full.fromMs);
        QCOMPARE(shownRange(window).toMs, full.toMs);

        // The buttons.
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        QVERIFY(qAbs(span() - fullSpan / 2) < 2);
        QTest::mouseClick(zoomOut, Qt::LeftButton);
        QCOMPARE(span(), fullSpan);
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        QTest::mouseClick(whole, Qt::LeftButton);
        QCOMPARE(span(), fullSpan);
    }

    // Zoomed from more than a year down to hours, the ticks go from months
    // to days to hours, always on round dates within the time shown.
    void theDateTicksFollowTheZoom_data()
    {
        QTest::addColumn<int>("zoomsIn");
        QTest::addColumn<QString>("form");   // of the tick labels
        QTest::newRow("the whole range: months") << 0 << "^\\d{4}(-\\d\\d)?$";
        QTest::newRow("a few weeks: days") << 4 << "^\\d{4}-\\d\\d-\\d\\d$";
        QTest::newRow("a day or so: hours") << 9 << "^\\d\\d-\\d\\d \\d\\d:\\d\\d$";
    }
    void theDateTicksFollowTheZoom()
    {
        QFETCH(int, zoomsIn);
        QFETCH(QString, form);
        TrendWindow *window = showTrends(twoSeasons());
        QVERIFY(window);
        TrendChartView *si = window->charts().back();
        si->setFocus();
        for (int i = 0; i < zoomsIn; ++i)
            QTest::keyClick(si, Qt::Key_Plus);
        verifyAxes(window);
        for (const QString &label : timeAxis(si)->categoriesLabels())
            QVERIFY2(QRegularExpression(form).match(label).hasMatch(), qPrintable(label));
    }

    // Every control over the charts has a name for the program and one for
    // a screen reader.
    void everyControlIsNamed()
    {
        TrendWindow *window = showTrends(twoSeasons());
        QVERIFY(window);
        const char *names[] = {"optAllTests", "optSomeDays", "dteFirstDay", "dteLastDay", "cmdLast30Days",
                               "cmdThisSeason", "cmdLast12Months", "cmdZoomIn", "cmdZoomOut", "cmdWholeRange"};
        for (const char *name : names) {
            auto *widget = control<QWidget>(window, name);
            QVERIFY2(widget, name);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), name);
        }
    }
};

TIDEWELL_GUI_TEST_MAIN(TestTrendRange)

#include "tst_trendrange.moc"
