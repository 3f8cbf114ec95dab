// The commands as the user gives them: the real main window and log window,
// clicked and typed into, every box and dialog answered as a user would
// (tests/common's fixture and probe). The log is the program's own, in the
// test-mode data folder under <root>/home. The mark "confirmed" is recorded
// when the window tells the user the command is done: the box saying so
// appears, or, for commands that say nothing, the list shows the change.
// Then the windows close and the program ends, recorded too.
#include "Commands.h"

#include "common/MainWindowFixture.h"
#include "common/ModalProbe.h"

#include "log/LogSafetyCopy.h"
#include "log/TestLog.h"
#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/frmLog.h"
#include "ui/shared/AppStyle.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMenu>
#include <QTableView>

#include <cstdio>

namespace tw::crash {

namespace {

using test::ModalScript;
using test::runWithModals;
using ui::frmLog;

// Holds what one command's run shares between its helpers. Paths stored in the expectation are
// relative to the root, while log itself is absolute. The expectation is filled in stages: the log
// and its rows before the windows open, the copies by the command, and the rows afterwards once
// everything is closed. The recorder is held by reference, so it must outlive the run.
struct WindowRun {
    QString root;
    Recording &rec;
    Expectation e;
    std::unique_ptr<MainWindowFixture> f;
    QString log;   // the log's path

    // The checker looks for these files in a state rebuilt in another folder, so an absolute path
    // would be of no use to it. With the root /r, /r/elsewhere/pool.csv becomes
    // elsewhere/pool.csv.
    QString rel(const QString &abs) const { return QDir(root).relativeFilePath(abs); }
    QString elsewhere(const QString &name) const { return root + QStringLiteral("/elsewhere/") + name; }
    QString dataFolder() const { return QFileInfo(log).absolutePath(); }
    // Gives bare file names, so callers put dataFolder() in front again. The folder is read anew
    // at each call, which lets a command compare the listings from before and after it ran.
    QStringList dataFiles(const QString &pattern) const
    {
        return QDir(dataFolder()).entryList({pattern}, QDir::Files);
    }

    // Opens the log window through the menu. Returns null when no window came or it was not
    // exposed in time: the clicks that follow aim at places in a window that has been laid out and
    // shown.
    frmLog *viewLog()
    {
        ModalScript none;
        runWithModals([&] { f->menuEntry(QStringLiteral("mnuViewLog"))->trigger(); }, none);
        frmLog *window = ui::controllerOf(f->window->logCommands())->window().window();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }
    QAction *action(frmLog *window, const char *name) const
    {
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    // A box whose text says the command was done marks it confirmed.
    std::function<bool(QMessageBox *)> confirmOn(const QString &words)
    {
        // The closure holds this, so the run must stay where it is while a script uses it. Every
        // box gets the same true, but only one with the expected words sets the mark; another box
        // leaves the command unconfirmed, which recordInChild reports as an error.
        return [this, words](QMessageBox *box) {
            if (box->text().contains(words))
                rec.mark("confirmed");
            return true;
        };
    }
    // For commands that show no box. The caller has already run the command and looked at the
    // result when it passes done, so the mark follows the visible change. On false no mark is
    // written, and the reason goes to stderr, which the parent process puts in its error text.
    bool confirmIf(bool done, const char *what)
    {
        if (done)
            rec.mark("confirmed");
        else
            std::fprintf(stderr, "%s did not happen\n", what);
        return done;
    }
};

QTableView *listOf(frmLog *window)
{
    return window->findChild<QTableView *>(QStringLiteral("lvLog"));
}

// The row showing entry `id`, or -1.
int rowOf(frmLog *window, qint64 id)
{
    // Entries are found by id and not by a remembered row, because deleting or restoring an entry
    // shifts the rows below it.
    ui::LogTableModel *model = window->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data(ui::LogTableModel::EntryIdRole).toLongLong() == id)
            return r;
    return -1;
}

// Needs a row that exists: with -1 from rowOf the index is invalid and there is no cell to aim at.
void clickCell(frmLog *window, int row, int column, bool twice)
{
    QTableView *list = listOf(window);
    const QModelIndex cell = window->model()->index(row, column);
    // A cell outside the visible part has no place that a click could reach, so it is scrolled in
    // before its rectangle is read. That rectangle is in the viewport's coordinates, which is why
    // the clicks go to the viewport and not to the list.
    list->scrollTo(cell);
    const QPoint at = list->visualRect(cell).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Fills in the form and presses the button. Recording begins only after the typing, so the trace
// starts with the append itself. True means that the button was clicked, not that the entry was
// added: that is shown only by the mark that confirmOn sets.
bool appendThroughTab(WindowRun &run)
{
    run.f->window->tabs()->setCurrentIndex(1);
    const std::pair<const char *, const char *> boxes[] = {
        {"txtpH(2)", "7.6"}, {"txtTemp", "84"}, {"txtTotAlk", "105"}, {"txtCalHd", "320"}};
    for (const auto &[name, text] : boxes) {
        auto *box = run.f->window->findChild<QLineEdit *>(QString::fromLatin1(name));
        if (!box)
            return false;
        // Text already in the box would otherwise be joined to the typed number.
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    auto *button = run.f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
    ModalScript script;
    script.comment = QStringLiteral("Clear water after the storm");
    script.onBox = run.confirmOn(QStringLiteral("was added to the log"));
    run.rec.begin();
    runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
    return true;
}

// Deletes by way of the current row and the window's action, then judges success by the entry's
// absence from the model. An entry that was not there to begin with gives false, so it cannot pass
// for a deletion. With record false the deletion stays out of the trace, as the undo needs for its
// preparation.
bool deleteEntry(WindowRun &run, frmLog *window, qint64 id, bool record)
{
    const int row = rowOf(window, id);
    if (row < 0)
        return false;
    listOf(window)->setCurrentIndex(window->model()->index(row, 0));
    ModalScript yes;
    yes.answer = QStringLiteral("Delete");
    if (record)
        run.rec.begin();
    runWithModals([&] { run.action(window, "actDeleteEntry")->trigger(); }, yes);
    return rowOf(window, id) < 0;
}

// Each branch prepares its files and windows first, calls begin() just before the step under test,
// and then adds to the expectation what the command should leave behind. False makes the recording
// process exit with 1. Append and clear come first because they work from the main window and need
// no log window.
bool runWindowCommand(const QString &name, WindowRun &run)
{
    if (name == QLatin1String("window-append"))
        return appendThroughTab(run);   // confirmed by its box

    if (name == QLatin1String("window-clear")) {
        ModalScript yes;
        yes.answer = QStringLiteral("Clear Log");
        run.rec.begin();
        runWithModals([&] { run.f->menuEntry(QStringLiteral("mnuClearLog"))->trigger(); }, yes);
        // Exactly one copy must be there: with none the clear kept nothing, and with two it would
        // be unclear which one the expectation should name.
        const QStringList copies = run.dataFiles(QStringLiteral("*-before-clear-*.sqlite"));
        if (!run.confirmIf(TestLog(run.log).count().value == 0 && copies.size() == 1, "the clear"))
            return false;
        // The copy must hold the rows from before the clear, since the log itself is now empty.
        run.e.copies << Expectation::Copy{run.rel(run.dataFolder() + QLatin1Char('/') + copies.first()),
                                          run.e.before, false, std::nullopt};
        return true;
    }

    frmLog *window = run.viewLog();
    if (!window)
        return false;
    if (name == QLatin1String("window-delete"))
        return run.confirmIf(deleteEntry(run, window, 5, true), "the delete");

    if (name == QLatin1String("window-edit")) {
        // The dialog is opened before recording starts, so the trace covers only the OK click and
        // the saving. The short wait lets events run before the active dialog is looked up.
        clickCell(window, rowOf(window, 4), int(LogColumn::Ph), true);
        QTest::qWait(20);
        auto *dialog = qobject_cast<ui::EntryDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        auto *ph = dialog->findChild<QLineEdit *>(QStringLiteral("txtpH"));
        ph->selectAll();
        ph->del();
        QTest::keyClicks(ph, QStringLiteral("7.9"));
        ModalScript none;
        run.rec.begin();
        runWithModals([&] { dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); }, none);
        // The row is looked up again because saving may have moved the entry.
        const int row = rowOf(window, 4);
        return run.confirmIf(row >= 0 && window->model()->index(row, int(LogColumn::Ph)).data().toString() == QLatin1String("7.9"),
                             "the edit");
    }

    if (name == QLatin1String("window-edit-comment")) {
        const int row = rowOf(window, 6);
        clickCell(window, row, int(LogColumn::Comment), true);
        // The editor may exist while hidden, and typing into it then would edit nothing, so being
        // found is not enough.
        auto *editor = listOf(window)->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        if (!editor || !editor->isVisible())
            return false;
        editor->selectAll();
        test::typeText(editor, QStringLiteral("Cloudy after the storm"));
        run.rec.begin();
        QTest::keyClick(editor, Qt::Key_Tab);   // the edit ends, and is saved
        return run.confirmIf(window->model()->index(rowOf(window, 6), int(LogColumn::Comment)).data().toString()
                                 == QLatin1String("Cloudy after the storm"),
                             "the comment's edit");
    }

    if (name == QLatin1String("window-undo")) {
        if (!deleteEntry(run, window, 3, false))
            return false;
        // The recorded command starts from the log without entry 3, so the rows read before the
        // windows opened no longer describe its starting point.
        run.e.before = rowsAside(run.log);
        // Qt matches a window's shortcuts only while that window is active, so Ctrl+Z has to wait
        // for it.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        run.rec.begin();
        QTest::keyClick(listOf(window), Qt::Key_Z, Qt::ControlModifier);
        return run.confirmIf(rowOf(window, 3) >= 0, "the undo");
    }

    if (name == QLatin1String("window-backup-new") || name == QLatin1String("window-backup-over")) {
        const QString target = run.elsewhere(QStringLiteral("my backup.sqlite"));
        std::optional<Rows> old;
        if (name == QLatin1String("window-backup-over")) {
            // The older backup is made and its rows are read before recording, while it still
            // exists. For a new backup old stays empty, as there is no earlier file to compare
            // with.
            if (!makeBackup(target, 1, 8))
                return false;
            old = rowsAside(target);
        }
        ModalScript script;
        script.press = QMessageBox::Yes;   // to replace the older one
        script.onBox = run.confirmOn(QStringLiteral("entries)"));
        // The dialog's answer has to be set up before the action that opens the dialog is
        // triggered.
        test::answerSaveDialog(target, nullptr);
        run.rec.begin();
        runWithModals([&] { run.action(window, "actBackUp")->trigger(); }, script);
        run.e.copies << Expectation::Copy{run.rel(target), run.e.before, true, old};
        run.e.workFolders << QStringLiteral("elsewhere");
        run.e.nextBackup = run.rel(target);
        return true;
    }

    if (name == QLatin1String("window-restore") || name == QLatin1String("window-import-backup")
        || name == QLatin1String("window-import-csv")) {
        const bool csv = name == QLatin1String("window-import-csv");
        const QString source = run.elsewhere(csv ? QStringLiteral("pool.csv") : QStringLiteral("pool.sqlite"));
        // The source is written before begin(), so making it is no part of the trace. Its 7
        // entries are the number the restore's box must name.
        if (csv ? !writeCsv(source, seasonEntries(10, 7)) : !makeBackup(source, 10, 7))
            return false;
        const bool restore = name == QLatin1String("window-restore");
        // Names already present are subtracted later, so only this restore's own copy remains: a
        // before and a, b after leaves b. Any number other than one fails the command.
        const QStringList keptBefore = run.dataFiles(QStringLiteral("*-before-restore-*.sqlite"));
        ModalScript script;
        script.answer = QStringLiteral("Restore");   // the restore's question
        script.onBox = run.confirmOn(restore ? QStringLiteral("it holds 7 entries") : QStringLiteral("entries added to the log"));
        test::answerSaveDialog(source, nullptr);
        run.rec.begin();
        runWithModals([&] { run.action(window, restore ? "actRestore" : "actImport")->trigger(); }, script);
        if (restore) {
            QStringList kept = run.dataFiles(QStringLiteral("*-before-restore-*.sqlite"));
            for (const QString &k : keptBefore)
                kept.removeAll(k);
            if (kept.size() != 1)
                return false;
            run.e.copies << Expectation::Copy{run.rel(run.dataFolder() + QLatin1Char('/') + kept.first()),
                                              run.e.before, false, std::nullopt};
        }
        return true;
    }
    std::fprintf(stderr, "no window command %s\n", qPrintable(name));
    return false;
}

} // namespace

// Prepares the log, runs one command in the real windows and writes the expectation beside the
// trace. The rows before are read ahead of begin() and the rows after follow end(), so neither
// reading enters the trace. Returns 0 only if the command worked and the expectation was written.
int recordWindowCommand(const QString &name, const QString &root, Recording &rec, const QString &expectFile)
{
    ui::applyAppStyle(*qApp);
    // Closing the last window must not ask the application to quit while the run still has events
    // to handle.
    QApplication::setQuitOnLastWindowClosed(false);
    WindowRun run{root, rec, {}, nullptr, TestLog::defaultPath()};
    // The commands change and clear this log, so one outside the root, perhaps the user's own,
    // must stop the run before anything is written. The slash keeps /tmp/root2/x from counting as
    // under /tmp/root.
    if (!run.log.startsWith(root + QLatin1Char('/'))) {
        std::fprintf(stderr, "the log %s is not under the root\n", qPrintable(run.log));
        return 1;
    }
    QDir().mkpath(root + QStringLiteral("/elsewhere"));
    // A season's log made by an earlier run, except for the first append.
    if (name != QLatin1String("window-append") && !seedLog(run.log, 1, 12))
        return 1;
    run.e.log = run.rel(run.log);
    run.e.before = rowsAside(run.log);
    bool ok = false;
    {
        run.f = std::make_unique<MainWindowFixture>();
        if (!run.f->exposed())
            return 1;
        ok = runWindowCommand(name, run);
        // The program ends: its windows close and the log with them.
        run.f.reset();
        // Objects given to deleteLater() are destroyed only when this event is delivered, and no
        // event loop runs here. Delivering it now puts whatever their destructors write or close
        // into the trace before it ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    rec.end();
    if (!ok)
        return 1;
    run.e.after = readRows(run.log).value_or(Rows{});
    QFile out(expectFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(run.e.toJson()).toJson()) < 0)
        return 1;
    return 0;
}

} // namespace tw::crash
