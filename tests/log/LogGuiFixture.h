// Shared by the log window's suites: the real main window for each test
// over a clean test-mode data folder (LogWindowTest), the moves a user
// makes on it (View Log, readings typed on the Chemistry tab, Append to
// Log, a cell double-clicked, a Log menu command answered), entries to
// start from, what the file holds, and main(), which also runs the
// program afresh as a second process for the tests of a restart.
#pragma once

#include "LogFixture.h"
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/shared/AppStyle.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace tw::test {

using tw::ui::EntryDialog;
using tw::ui::frmLog;
using tw::ui::frmMain;
using tw::ui::LogController;
using tw::ui::LogTableModel;

struct Readings {
    const char *ph, *temp, *alkalinity, *calcium;   // in the tab's order
};

// The six cells of every loaded row, comments whole.
inline QList<QStringList> rowsOf(const frmLog *window)
{
    QList<QStringList> rows;
    LogTableModel *model = window->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < tw::kLogColumnCount; ++c)
            cells << model->index(r, c).data(Qt::EditRole).toString();
        rows << cells;
    }
    return rows;
}

inline QList<LogEntry> fixtureEntries(const QList<tw::LogReadings> &readings)
{
    QList<LogEntry> entries;
    QDateTime when(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    for (const tw::LogReadings &r : readings) {
        entries << LogEntry{0, when, r, QStringLiteral("fixture"), true};
        when = when.addDays(1);
    }
    return entries;
}

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The comment editor a double-click on a row's comment opens.
inline QPlainTextEdit *doubleClickComment(frmLog *window, int row)
{
    auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
    const QModelIndex cell = window->model()->index(row, 5);
    list->scrollTo(cell);
    const QPoint at = list->visualRect(cell).center();
    // A double-click is a press, then the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
}

// Every column of every entry, exactly as stored, in id order.
inline QString dumpOf(const QString &path)
{
    return rawValue(path,
                    "SELECT group_concat(row, char(10)) FROM (SELECT quote(id) || ',' || "
                    "quote(tested_at) || ',' || quote(ph) || ',' || quote(temp) || ',' || "
                    "quote(calcium) || ',' || quote(alkalinity) || ',' || quote(ph_value) || ',' "
                    "|| quote(temp_value) || ',' || quote(calcium_value) || ',' || "
                    "quote(alkalinity_value) || ',' || quote(comment) AS row FROM entries ORDER BY id)")
        .toString();
}

// Entries a user may have: several lines, quotes, letters beyond ASCII, a
// sign, a thousands comma, a formula a spreadsheet would run, no comment.
inline QList<LogEntry> variedEntries()
{
    const QDateTime t(QDate(2025, 3, 30), QTime(0, 59, 59), Qt::UTC);
    return {
        {0, t, {"7.2", "78", "1,300", "120"}, QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""), true},
        {0, t.addSecs(3600), {"6.8", "-2", "0", "40"}, QString(), true},
        {0, t.addDays(40), {"+7.5", "80.5", "350", "110"}, QStringLiteral("=SUM(A1) 'shock'"), true},
        {0, t.addDays(41), {"7.4", "81", "320", "105"}, QString(3000, QLatin1Char('w')), true},
    };
}

// Triggers a menu entry of the log window, answering the file dialog it
// opens with `path` and every box as `script` says.
inline ModalScript runLogCommand(frmLog *window, const char *action, const QString &path, ModalScript script,
                                 QString *offered = nullptr)
{
    auto *command = window->findChild<QAction *>(QString::fromLatin1(action));
    [&] { QVERIFY2(command, action); }();
    if (!command)
        return script;
    if (!path.isNull())
        answerSaveDialog(path, offered);
    runWithModals([&] { command->trigger(); }, script);
    return script;
}
// ... every box with `press`.
inline ModalScript runLogCommand(frmLog *window, const char *action, const QString &path,
                                 QMessageBox::StandardButton press = QMessageBox::Ok, QString *offered = nullptr)
{
    ModalScript script;
    script.press = press;
    return runLogCommand(window, action, path, std::move(script), offered);
}
// ... a question with its button named `answer`.
inline ModalScript runLogCommand(frmLog *window, const char *action, const QString &path, const QString &answer)
{
    ModalScript script;
    script.answer = answer;
    return runLogCommand(window, action, path, std::move(script));
}

// The base of a log window suite: the main window opened before each test
// over an empty data folder, and both gone after it.
class LogWindowTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<MainWindowFixture> m_f;
    QString m_dataDir;

    LogController *controller() const { return controllerOf(m_f->window->logCommands()); }
    frmLog *viewLog(ModalScript *script = nullptr)
    {
        ModalScript ignored;
        runWithModals([&] { m_f->menuEntry("mnuViewLog")->trigger(); }, script ? *script : ignored);
        frmLog *window = controller()->window().window();
        if (window && window->isVisible())
            [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window);
        return window;
    }
    void typeReadings(const Readings &r)
    {
        m_f->window->tabs()->setCurrentIndex(1);
        const std::pair<const char *, const char *> boxes[] = {
            {"txtpH(2)", r.ph}, {"txtTemp", r.temp}, {"txtTotAlk", r.alkalinity},
            {"txtCalHd", r.calcium}};
        for (const auto &[name, text] : boxes) {
            auto *box = m_f->window->findChild<QLineEdit *>(QString::fromLatin1(name));
            QVERIFY2(box, name);
            box->clear();
            QTest::keyClicks(box, QString::fromUtf8(text));
        }
    }
    ModalScript pressAppend(const QString &comment, bool accept = true)
    {
        ModalScript script;
        script.comment = comment;
        script.acceptComment = accept;
        auto *button = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        return script;
    }
    QString logPath() const { return TestLog::defaultPath(); }
    void seedLog(const QList<LogEntry> &entries)
    {
        TestLog log(logPath());
        const auto added = log.appendAll(entries);
        QVERIFY2(added.ok(), qPrintable(added.error));
    }

    // Double-clicks a cell of `row`; the entry dialog it opens, if any.
    EntryDialog *doubleClickCell(frmLog *window, int row, int column)
    {
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(row, column);
        list->scrollTo(cell);
        const QPoint at = list->visualRect(cell).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(20);
        return qobject_cast<EntryDialog *>(QApplication::activeModalWidget());
    }
    // Types into the dialog's reading boxes, in the tab's order.
    static void typeInto(EntryDialog *dialog, const QStringList &readings)
    {
        const char *names[] = {"txtpH", "txtTemp", "txtTotAlk", "txtCalHd"};
        for (int i = 0; i < 4; ++i) {
            auto *box = dialog->findChild<QLineEdit *>(QString::fromLatin1(names[i]));
            QVERIFY2(box, names[i]);
            box->selectAll();
            box->del();
            QTest::keyClicks(box, readings[i]);
        }
    }
    static QPushButton *dialogButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog->findChild<QDialogButtonBox *>()->button(which);
    }

private slots:
    void init()
    {
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(m_dataDir.contains(QStringLiteral(".qttest")));
        QDir(m_dataDir).removeRecursively();
        QFile::remove(m_dataDir);   // a fault test may leave a file there
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
        QDir(m_dataDir).removeRecursively();
        QFile::remove(m_dataDir);
    }
};

// The program started afresh, its log window open: what `use` does with
// it is the process's answer (run as "--print-log-window" or "--restore-log").
inline int withLogWindow(int argc, char *argv[], const std::function<int(frmLog *)> &use)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    tw::Module1 module;
    frmMain window(module);
    window.show();
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    frmLog *log = controllerOf(window.logCommands())->window().window();
    const int answer = log ? use(log) : 1;
    // Left as a user leaves the program: every window closed, and deleted
    // as QApplication::exec() deletes them when it ends (the log window
    // with its log, which joins the threads it started).
    for (QWidget *shown : QApplication::topLevelWidgets())
        shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return answer;
}

// What the log window lists, as JSON.
inline int printLogWindow(frmLog *log)
{
    QJsonArray rows;
    for (const QStringList &row : rowsOf(log))
        rows.append(QJsonArray::fromStringList(row));
    std::fputs(QJsonDocument(rows).toJson().constData(), stdout);
    return 0;
}

// The log restored from `backup` through the window, answering Restore; every box printed.
inline int restoreLog(frmLog *log, const QString &backup)
{
    const ModalScript seen = runLogCommand(log, "actRestore", backup, QStringLiteral("Restore"));
    for (const SeenBox &box : seen.boxes)
        std::printf("%s\n---\n", box.text.toUtf8().constData());
    return seen.boxes.size() == 2 ? 0 : 1;
}

} // namespace tw::test

// main() for a log window suite. "--print-log-window" and "--restore-log
// <backup>" run it as the program started afresh instead.
#define TIDEWELL_LOG_WINDOW_TEST_MAIN(TestClass)                                                 \
    int main(int argc, char *argv[])                                                            \
    {                                                                                           \
        using namespace tw::test;                                                               \
        if (argc > 1 && qstrcmp(argv[1], "--print-log-window") == 0)                            \
            return withLogWindow(argc, argv, printLogWindow);                                   \
        if (argc > 2 && qstrcmp(argv[1], "--restore-log") == 0) {                               \
            const QString backup = QString::fromLocal8Bit(argv[2]);                             \
            return withLogWindow(argc, argv, [&](frmLog *log) { return restoreLog(log, backup); }); \
        }                                                                                       \
        TIDEWELL_GUI_TEST_RUN(TestClass)                                                        \
    }
