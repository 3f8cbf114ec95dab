// "Show trends…" and "Export to CSV…" in the log window's context menu, fed
// from the real log file in the test-mode data folder.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"
#include "trends/CsvReader.h"

#include "ui/logmodule/CsvExport.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/shared/Twips.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QChartView>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTableView>

using tw::LogEntry;
using tw::TestLog;
using tw::ui::twipsSize;

namespace {

// The year is always 2026 and the minute always 5, so utc(6, 20, 18) is 18:05 UTC on 20 June 2026.
QDateTime utc(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 5), Qt::UTC);
}

// Out of time order on purpose; comments that a spreadsheet or a CSV
// reader could trip over.
QList<LogEntry> seedEntries()
{
    // The order is 20, 1, 10 June, while the chart and the exported file are both expected to run
    // 1, 10, 20. One comment starts with "=", one holds quotes and a CRLF, and one holds non-ASCII
    // text with a minus sign that is not its first character.
    return {
        {0, utc(6, 20, 18), {"7.9", "84", "420", "130"}, "=HYPERLINK(\"x\",\"y\")", true},
        {0, utc(6, 1, 9), {"7.1", "78", "180", "70"}, "first, \"opening\" test\r\nsecond line", true},
        {0, utc(6, 10, 8), {"7.4", "80", "350", "110"}, "Ünïcödé 🏊 -5", true},
    };
}

// Finds the visible trend window by object name. The result is null for none and also for two or
// more, so comparing it with a known window proves that no second one was opened.
QWidget *trendWindow()
{
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmTrends") && w->isVisible()) {
            if (found)
                return nullptr;   // more than one
            found = w;
        }
    return found;
}

} // namespace

// Each private slot below is one test, run on its own freshly seeded log and main window. The
// private helpers take a test from that main window to the log window and its commands.
class TestLogExtras : public QObject {
    Q_OBJECT
private:
    // Filled in init() and handed back in cleanup(). The helpers dereference it unchecked, so they
    // can be called only between the two.
    std::unique_ptr<MainWindowFixture> m_f;

    tw::ui::LogController *controller() const
    {
        return tw::ui::controllerOf(m_f->window->logCommands());
    }
    // Opens the log window through the main window's own menu action, then asks for the context
    // menu on the first row. Returns null if the window doesn't appear, which callers must check
    // before using it. The log needs at least one entry, or there is no row to point at.
    tw::ui::frmLog *openLogMenu()
    {
        m_f->window->findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
        tw::ui::frmLog *window = controller()->window().window();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // visualRect() answers in viewport coordinates, so the event is sent to the viewport and
        // its global position is mapped from there, not from the table itself.
        const QPoint pos = list->visualRect(list->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list->viewport(), &event);
        return window;
    }
    // Looks an action up by object name among the children of the context menu. An unknown name
    // gives null, and the callers use the result directly.
    QAction *menuAction(tw::ui::frmLog *window, const char *name)
    {
        return window->contextMenu()->findChild<QAction *>(QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // A failed check returns from init() at once, so the recursive delete on the next line is
        // reached only when the path is that of Qt's test mode.
        QVERIFY(data.contains(QStringLiteral(".qttest")));
        QDir(data).removeRecursively();
        // The old folder has to be gone before this, or entries from an earlier test would add to
        // the three seeded here and upset the counts. The main window is opened last, so it starts
        // with the log already written.
        const auto added = TestLog(TestLog::defaultPath()).appendAll(seedEntries());
        QVERIFY2(added.ok(), qPrintable(added.error));
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
    }

    void menuOffersBothCommands()
    {
        tw::ui::frmLog *window = openLogMenu();
        QVERIFY(window);
        QMenu *menu = window->contextMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList captions;
        // Separators have no caption of their own, so they are written as "-" to keep their places
        // in the comparison.
        for (QAction *a : menu->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The first three captions are not compared here. From index 3 on the list must match
        // exactly, so a command added at the end fails this check as well.
        QCOMPARE(captions.mid(3), (QStringList{"-", "Show &trends\u2026", "&Export to CSV\u2026"}));
        QVERIFY(menuAction(window, "actShowTrends")->isEnabled());
        QVERIFY(menuAction(window, "actExportCsv")->isEnabled());
        menu->hide();
    }

    // The log's menu bar sits above the client area and names every command
    // with its access key and shortcut; the entry commands need an entry.
    void menuBarNamesTheCommands()
    {
        // The window is opened without openLogMenu(), which would already bring up the context
        // menu and leave the Shift+F10 check further down proving nothing.
        m_f->window->findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
        tw::ui::frmLog *window = controller()->window().window();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QMenuBar *bar = window->menuBar();
        QVERIFY(bar && bar->isVisible());
        QWidget *client = window->findChild<QWidget *>(QStringLiteral("clientArea"));
        // QRect::bottom() is top + height - 1. A bar 22 pixels high at 0 has its bottom at 21, and
        // a client area directly below it starts at 22.
        QVERIFY(client->geometry().top() >= bar->geometry().bottom());
        QCOMPARE(client->size(), twipsSize(9915, 3480));

        // Writes each entry as caption, bar, shortcut, as in "&Close|Ctrl+W". A command without a
        // shortcut ends in a bare bar, so one that gains a shortcut unexpectedly fails the
        // comparison.
        auto menuEntries = [](QMenu *menu) {
            QStringList out;
            for (QAction *a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("-")
                                         : a->text() + QLatin1Char('|') + a->shortcut().toString());
            return out;
        };
        const QList<QAction *> top = bar->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("&Log"));
        QCOMPARE(top[1]->text(), QStringLiteral("&Entry"));
        QCOMPARE(menuEntries(top[0]->menu()),
                 (QStringList{"&Print\u2026|Ctrl+P", "Show &trends\u2026|", "&Export to CSV\u2026|", "-",
                              "&Back up\u2026|", "&Restore from backup\u2026|", "&Import\u2026|", "-",
                              "Open containing &folder\u2026|",
                              "Log file: " + QDir::toNativeSeparators(window->testLog().filePath()) + "|", "-",
                              "&Close|Ctrl+W"}));
        QCOMPARE(menuEntries(top[1]->menu()),
                 (QStringList{"&Undo|Ctrl+Z", "&Redo|Ctrl+Shift+Z", "-", "Edit e&ntry\u2026|Ctrl+E", "&Edit comment|F2",
                              "&Delete entry\u2026|Del"}));

        // Nothing selected: nothing to edit or delete.
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // Positions follow the Entry list just compared, separator included: 0 Undo, 1 Redo, 2 the
        // separator, then the three commands that need an entry.
        QAction *editEntry = top[1]->menu()->actions().at(3);
        QAction *edit = top[1]->menu()->actions().at(4);
        QAction *remove = top[1]->menu()->actions().at(5);
        // A default-made index is invalid, which leaves the table with no current row.
        list->setCurrentIndex({});
        QVERIFY(!editEntry->isEnabled() && !edit->isEnabled() && !remove->isEnabled());
        list->setCurrentIndex(list->model()->index(1, 0));
        QVERIFY(editEntry->isEnabled() && edit->isEnabled() && remove->isEnabled());

        // Shift+F10 opens the context menu, as the Menu key does.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(window->contextMenu()->isVisible());
        // An open popup takes the keyboard, so it has to be closed before the window's shortcuts
        // are tried.
        window->contextMenu()->hide();

        // Ctrl+P is the Print button: the preview opens.
        window->activateWindow();
        // Qt delivers a window's shortcuts only while that window is active, so the key must wait
        // for the activation.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QString shownTitle;
        // The first function brings the dialog up and the second deals with it. The title is
        // copied before the dialog is closed, so the comparison afterwards doesn't touch the
        // dialog.
        QVERIFY(tw::test::handleModal([&] { QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier); },
                                      [&](QWidget *w) { shownTitle = w->windowTitle(); w->close(); }));
        QCOMPARE(shownTitle, QStringLiteral("Print Preview - Pool Test Log"));

        // Ctrl+W closes the window as Close does.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(list, Qt::Key_W, Qt::ControlModifier);
        // This step comes last because it closes the window that all the steps above work on.
        QTRY_VERIFY(!controller()->window().isOpen());
    }

    void showTrendsPlotsTheLog()
    {
        tw::ui::frmLog *window = openLogMenu();
        QVERIFY(window);
        menuAction(window, "actShowTrends")->trigger();
        // There is no waiting here: the window must be visible by the time the action returns.
        QWidget *trends = trendWindow();
        QVERIFY(trends);
        // Without a parent it is a window in its own right, not one owned by the log window.
        QVERIFY(!trends->parent());
        auto *view = trends->findChild<QChartView *>(QStringLiteral("chartCalcium"));
        QVERIFY(view);
        auto *dots = view->chart()->findChild<QScatterSeries *>(QStringLiteral("points"));
        // Calcium is the third reading of a test. The points are the seeded 420, 180 and 350 put
        // in time order, with x in milliseconds since the epoch.
        const QList<QPointF> want = {{qreal(utc(6, 1, 9).toMSecsSinceEpoch()), 180},
                                     {qreal(utc(6, 10, 8).toMSecsSinceEpoch()), 350},
                                     {qreal(utc(6, 20, 18).toMSecsSinceEpoch()), 420}};
        QCOMPARE(dots->points(), want);

        // Asked again after another test: the same window, the log as it is now.
        const auto added = window->testLog().append({"7.5", "81", "360", "100"}, "later");
        QVERIFY(added.ok());
        menuAction(window, "actShowTrends")->trigger();
        QCOMPARE(trendWindow(), trends);
        // The chart and its points are looked up again, as the pointers from the first showing may
        // not outlive a refresh of the window.
        view = trends->findChild<QChartView *>(QStringLiteral("chartCalcium"));
        dots = view->chart()->findChild<QScatterSeries *>(QStringLiteral("points"));
        // The three seeded tests and the one just appended, whose calcium of 360 must be the last
        // point.
        QCOMPARE(dots->count(), 4);
        QCOMPARE(dots->points().back().y(), 360.0);
    }

    void exportWritesTheWholeLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("season.csv");
        tw::ui::frmLog *window = openLogMenu();
        QVERIFY(window);
        // The answer to the save dialog is arranged before the command is triggered. The box that
        // answerBox() then catches is the message reporting the result.
        tw::test::answerSaveDialog(path, nullptr);
        const auto box = tw::test::answerBox([&] { menuAction(window, "actExportCsv")->trigger(); });
        QVERIFY(box);
        QCOMPARE(box->text, "3 entries were exported to " + QDir::toNativeSeparators(path) + ".");

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto records = tw::test::readCsv(f.readAll().toStdString());
        QVERIFY(records);
        using Row = std::vector<std::string>;
        // The expected time and offset come from the exporter's own csvTime(), so the test holds
        // in any time zone. It therefore checks that these values land in the right columns, not
        // how they are formatted.
        auto time = [](const QDateTime &t) { return tw::ui::csvTime(t).first; };
        auto offset = [](const QDateTime &t) { return tw::ui::csvTime(t).second; };
        // Rows are in time order. The comment starting with "=" gains a leading apostrophe so that
        // a spreadsheet takes it as text, while the quotes, the CRLF and the inner "-5" come back
        // unchanged.
        const std::vector<Row> want = {
            {"Date & Time", "pH", "Temp", "CH", "TA", "Comments", "UTC offset"},
            {time(utc(6, 1, 9)), "7.1", "78", "180", "70", "first, \"opening\" test\r\nsecond line", offset(utc(6, 1, 9))},
            {time(utc(6, 10, 8)), "7.4", "80", "350", "110", "Ünïcödé 🏊 -5", offset(utc(6, 10, 8))},
            {time(utc(6, 20, 18)), "7.9", "84", "420", "130", "'=HYPERLINK(\"x\",\"y\")", offset(utc(6, 20, 18))},
        };
        // Compares the header, every field and the number of records at once, so a missing or
        // extra row fails too.
        QCOMPARE(*records, want);
    }

    void reportOpensWithTheCharts()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (Debian package poppler-utils) is not installed");
        // One test a day from 1 January to 30 April 2026, enough rows to carry the table past the
        // first page.
        QList<LogEntry> entries;
        for (int i = 0; i < 120; ++i)
            entries << LogEntry{i + 1, utc(1, 1, 8).addDays(i), {"7.4", "80", "300", "100"},
                                QStringLiteral("Weekly test %1").arg(i), true};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("report.pdf");
        int pages = 0;
        {
            // The writer lives in its own block because the PDF is complete only once it is
            // destroyed, and pdftotext reads the file afterwards.
            QPdfWriter writer(pdf);
            writer.setResolution(300);
            writer.setPageSize(QPageSize(QPageSize::A4));
            pages = tw::ui::printLogReport(writer, tw::ui::listReportSource(entries, QDateTime(QDate(2026, 12, 22), QTime(5, 15)))).pages;
        }
        QVERIFY(pages >= 3);
        // Set to a file path, this variable keeps a copy of the report to look at. QFile::copy()
        // does not overwrite, so an existing file there stays as it was.
        if (!qEnvironmentVariableIsEmpty("TIDEWELL_KEEP_REPORT"))
            QFile::copy(pdf, qEnvironmentVariable("TIDEWELL_KEEP_REPORT"));

        // Where each word of a page is, top to bottom.
        auto wordsOn = [&](int page) {
            // Runs pdftotext on a single page (-f and -l alike) and reads the word boxes from its
            // standard output. Heights are measured from the top of the page, so a larger number
            // is further down.
            QProcess p;
            p.start(pdftotext, {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
            p.waitForFinished();
            // The raw string needs its own delimiter because the pattern itself contains a
            // parenthesis followed by a quote, which would end a plain one.
            static const QRegularExpression word(
                QStringLiteral(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
            // A multimap, as a word such as "(ppm)" occurs more than once on a page. For repeated
            // words value() gives the one inserted last, and for a missing word it gives zeros.
            QMultiMap<QString, std::pair<double, double>> out;
            for (const auto &m : word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
                out.insert(m.captured(3), {m.captured(1).toDouble(), m.captured(2).toDouble()});
            return out;
        };
        const auto first = wordsOn(1);
        // The four value axes, then the column header and the rows below them.
        for (const char *title : {"pH", "(°F)", "CH", "TA"})
            QVERIFY2(first.contains(title), title);
        // Ends up as the lower edge of the lowest unit label on the axes, which the table header
        // must lie below.
        double chartsBottom = 0;
        for (const char *label : {"(ppm)", "(°F)"})
            for (const auto &[top, bottom] : first.values(label))
                chartsBottom = std::max(chartsBottom, bottom);
        QVERIFY(first.contains("Date"));
        QVERIFY(first.value("Date").first > chartsBottom);
        QVERIFY(first.value("Weekly").first > first.value("Date").second);
        QVERIFY(first.contains("Pool"));
        // Qt Charts elides labels it has no room for: none may be.
        QVERIFY(first.contains("400") && first.contains("7.5"));
        QVERIFY(!first.contains("...") && !first.contains("…"));
        // Later pages: the table alone, its header at the top as before.
        const auto second = wordsOn(2);
        QVERIFY(!second.contains("(ppm)"));
        QVERIFY(second.contains("Date"));
        // With no charts above it, the header sits higher on this page than on the first.
        QVERIFY(second.value("Date").first < first.value("Date").first);
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// and the generated code needs the full class before it.
TIDEWELL_GUI_TEST_MAIN(TestLogExtras)
#include "tst_log_extras.moc"
