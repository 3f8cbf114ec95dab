// The trend window's charts as a keyboard and screen-reader user meets them:
// which chart has the focus, what a chart is, and what the chosen point is.
#include "Announced.h"
#include "LogWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendWindow.h"

#include <QAction>
#include <QLabel>

using namespace tw::test;
using tw::ui::TrendChartView;
using tw::ui::TrendWindow;

class TestChartUsability : public QObject {
    Q_OBJECT

    LogWindowFixture m_f;

    // Log > Show trends… over three tests; the window once active.
    TrendWindow *showTrends()
    {
        m_f.seed({{"7.2", "78", "300", "120"}, {"7.6", "82", "350", "100"}, {"7.4", "80", "320", "110"}},
                 QStringLiteral("after rain"));
        tw::ui::frmLog *log = m_f.viewLog();
        if (!log)
            return nullptr;
        log->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
        TrendWindow *window = tw::ui::controllerOf(m_f.main->window->logCommands())->trendWindow().window();
        if (!window || !QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    // Pixels of the selection colour along the left edge of a chart.
    static int framePixels(TrendChartView *view)
    {
        const QImage shot = view->viewport()->grab().toImage();
        const QColor mark = view->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            count += shot.pixelColor(0, y) == mark;
        return count;
    }

private slots:
    void init() { m_f.open(); }
    void cleanup() { m_f.close(); }

    // The chart the keys step through is framed; the others are not.
    void theFocusedChartIsFramed()
    {
        TrendWindow *window = showTrends();
        QVERIFY(window);
        TrendChartView *first = window->charts().at(0);
        TrendChartView *second = window->charts().at(1);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QTest::qWait(20);
        const int height = first->viewport()->height() * int(first->devicePixelRatio());
        QVERIFY2(framePixels(first) > height * 9 / 10, qPrintable(QString::number(framePixels(first))));
        QCOMPARE(framePixels(second), 0);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QTest::qWait(20);
        QCOMPARE(framePixels(first), 0);
        QVERIFY(framePixels(second) > 0);
        if (qEnvironmentVariableIsSet("TIDEWELL_GRABS"))
            window->grab().save(qEnvironmentVariable("TIDEWELL_GRABS") + QStringLiteral("/trends-focus.png"));
    }

    // Each chart is a chart to a screen reader; stepping through its points
    // with the arrow keys tells the chosen point's date, reading and
    // comment, and the "Selected point" label keeps its name and describes it.
    void theChosenPointIsTold()
    {
        TrendWindow *window = showTrends();
        QVERIFY(window);
        for (TrendChartView *view : window->charts())
            QCOMPARE(QAccessible::queryAccessibleInterface(view)->role(), QAccessible::Chart);
        TrendChartView *ph = window->charts().at(0);
        auto *point = window->findChild<QLabel *>(QStringLiteral("lblTrendPoint"));
        QVERIFY(point);
        ph->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ph, Qt::Key_Home);
        const QString first = announcedBy(point);
        QVERIFY2(first.contains(QStringLiteral("7.2")) && first.contains(QStringLiteral("after rain")),
                 qPrintable(first));
        QVERIFY(!first.contains(QLatin1Char('\n')));
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(point);
        QCOMPARE(label->text(QAccessible::Name), QStringLiteral("Selected point"));
        QCOMPARE(label->text(QAccessible::Description), first);
        QTest::keyClick(ph, Qt::Key_Right);
        const QString second = announcedBy(point);
        QVERIFY2(second.contains(QStringLiteral("7.6")), qPrintable(second));
        QVERIFY(second != first);
        QCOMPARE(label->text(QAccessible::Description), second);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestChartUsability)
#include "tst_chart_usability.moc"
