// Changing an entry in the log window: Edit entry… puts it in its place
// at once and keeps a long comment whole, and Entry > Undo gives back
// exactly what a delete or an edit took, still there after a restart.
#include "LogGuiFixture.h"

#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/frmLog.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/TestTimeEdit.h"

#include "log/TestLog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

using namespace tw::ui;
using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;

// Drives the log window as a user would, with double clicks, typed text and shortcuts, and then
// compares what the window shows with what a separate TestLog or a dump reads from the stored log.
// Each test seeds its log before it opens the window, since the rows and ids it works on come from
// that first load. Rows run newest first while the seeds are listed oldest first, so the last row
// is the first seed. Message boxes and dialogs are run through runWithModals, whose script records
// the boxes that appeared and can supply the answer. The undo test also starts the test program a
// second time, to read the log from a new process.
class TestLogEdit : public LogWindowTest {
    Q_OBJECT

private slots:
    void editEntryShowsTheChangeAtOnceInItsPlace()
    {
        // The 17 seconds matter: the list and the dialog show minutes only, so a save that rebuilt
        // the time from the shown text would lose them.
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0, 17), Qt::UTC);
        seedLog({LogEntry{0, june, {"7.2", "78", "300", "100"}, "first", true},
                 LogEntry{0, june.addDays(1), {"7.4", "80", "350", "110"}, "second", true},
                 LogEntry{0, june.addDays(2), {"7.6", "82", "400", "120"}, "third", true}});
        frmLog *window = viewLog();
        QVERIFY(window);
        // Row 2 of three is the oldest entry. Its id is kept because the edit below moves it to
        // another row.
        const qint64 oldest = window->model()->index(2, 0).data(LogTableModel::EntryIdRole).toLongLong();

        // The Comments cell edits in place; any other opens the whole entry.
        QVERIFY(!doubleClickCell(window, 2, int(tw::LogColumn::Comment)));
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // Closes the in-place comment editor unsaved. The key goes to the focus widget, because
        // the editor and not the list has the focus now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EntryDialog *dialog = doubleClickCell(window, 2, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit entry"));
        auto *time = dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"));
        QVERIFY(time);
        QCOMPARE(time->text(), tw::localTestTime(june));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("txtTotAlk"))->text(), QStringLiteral("100"));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("txtCalHd"))->text(), QStringLiteral("300"));
        QCOMPARE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"))->toPlainText(),
                 QStringLiteral("first"));

        // Moved after the newest, every reading and the comment changed.
        const QDateTime later(QDate(2026, 6, 5), QTime(10, 30));   // local, as shown
        time->setDateTime(later);
        // The dialog's order is pH, temperature, alkalinity, calcium, while LogEntry and the list
        // put calcium before alkalinity. So 95 must be stored as alkalinity and 320 as calcium; a
        // mix-up of the two fails below.
        typeInto(dialog, {"7.5", "81", "95", "320"});
        auto *comment = dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"));
        comment->selectAll();
        typeText(comment, QStringLiteral("retested\nafter rain"));
        ModalScript script;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        QVERIFY(script.boxes.empty());
        QVERIFY(!QApplication::activeModalWidget());

        // Read through a second TestLog, so the check covers the file and not the window's own
        // copy.
        const LogEntry stored = TestLog(logPath()).entry(oldest).value;
        // The dialog takes local time and the log holds UTC, hence the conversion.
        QCOMPARE(stored.testedAt, later.toUTC());
        QCOMPARE(stored.readings.ph, QStringLiteral("7.5"));
        QCOMPARE(stored.readings.temp, QStringLiteral("81"));
        QCOMPARE(stored.readings.calcium, QStringLiteral("320"));
        QCOMPARE(stored.readings.alkalinity, QStringLiteral("95"));
        QCOMPARE(stored.comment, QStringLiteral("retested\nafter rain"));
        // The list shows it at once, at the top now, and it stays selected.
        QCOMPARE(rowsOf(window).value(0), (QStringList{"2026-06-05 10:30", "7.5", "81", "320", "95",
                                                       "retested\nafter rain"}));
        // Still three rows: the entry was moved, not added a second time.
        QCOMPARE(window->model()->rowCount(), 3);
        QCOMPARE(window->currentEntry()->id, oldest);
        QCOMPARE(rowsOf(window).value(2).value(5), QStringLiteral("second"));

        // Ctrl+E on the middle entry; the time left alone keeps its seconds.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus();
        // After the move the order is the edited entry, "third", "second", so row 1 is "third",
        // seeded at june plus two days.
        list->setCurrentIndex(window->model()->index(1, 0));
        const qint64 middle = window->currentEntry()->id;
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(qobject_cast<EntryDialog *>(QApplication::activeModalWidget()));
        dialog = qobject_cast<EntryDialog *>(QApplication::activeModalWidget());
        typeInto(dialog, {"7.3", "80", "110", "350"});
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        const LogEntry kept = TestLog(logPath()).entry(middle).value;
        // Equal to the second, 09:00:17, though the dialog was saved.
        QCOMPARE(kept.testedAt, june.addDays(2));
        QCOMPARE(kept.readings.ph, QStringLiteral("7.3"));
        QCOMPARE(rowsOf(window).value(1).value(1), QStringLiteral("7.3"));
    }

    void editKeepsACommentOverTheCapWhole()
    {
        // From before comments had a cap: shown broken into lines, kept whole.
        const QString longComment = QString(12000, QLatin1Char('x')) + QStringLiteral("\nend");
        seedLog({LogEntry{0, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC),
                          {"7.5", "80", "350", "110"}, longComment, true}});
        frmLog *window = viewLog();
        EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        // Only the pH differs from the seed, so the save is a real write while the comment field
        // is never touched.
        typeInto(dialog, {"7.4", "80", "110", "350"});
        ModalScript script;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        QVERIFY(script.boxes.empty());
        const LogEntry stored = TestLog(logPath()).entries().value.value(0);
        QCOMPARE(stored.readings.ph, QStringLiteral("7.4"));
        // All 12004 characters must match: 12000 x, one line break and "end". A cut, or a line
        // break added for display and then saved, fails here.
        QVERIFY(stored.comment == longComment);
    }

    // Entry > Undo (Ctrl+Z) gives back exactly what a delete or an edit took,
    // as a durable write: still there after a restart.
    void undoGivesBackExactlyWhatWasThere()
    {
        seedLog(variedEntries());
        // The baseline for the whole test: after each undo the dump must equal it again.
        const QString original = dumpOf(logPath());
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        auto *undo = window->findChild<QAction *>(QStringLiteral("actUndo"));
        QVERIFY(undo && !undo->isEnabled());
        QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));

        // Delete the entry with the long comment (newest first: row 0).
        list->setCurrentIndex(window->model()->index(0, 0));
        ModalScript yes;
        yes.answer = QStringLiteral("Delete");
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actDeleteEntry"))->trigger(); }, yes);
        QVERIFY2(yes.boxes.size() == 1 && yes.boxes[0].text.contains(QStringLiteral("Entry > Undo")),
                 yes.boxes.empty() ? "no box" : qPrintable(yes.boxes[0].text));
        QCOMPARE(TestLog(logPath()).count().value, 3);
        QVERIFY(undo->isEnabled());
        // The seeds run oldest first, so row 0 is variedEntries()[3], and row 3 further down is
        // variedEntries()[0].
        QCOMPARE(undo->text(), "&Undo delete of " + tw::localTestTime(variedEntries()[3].testedAt));
        // The confirmation box took the activation, and a window's shortcuts work only while it is
        // active.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        QCOMPARE(window->model()->rowCount(), 4);
        // The one step has been used up, so there is nothing left to undo.
        QVERIFY(!undo->isEnabled());

        // Edit a comment in place, then undo the edit.
        auto *editor = doubleClickComment(window, 3);
        QVERIFY(editor && editor->isVisible());
        editor->selectAll();
        typeText(editor, QStringLiteral("changed my mind"));
        // Tab ends the in-place edit and saves it; Escape would drop it.
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(dumpOf(logPath()) != original);
        QCOMPARE(undo->text(), "&Undo comment edit of " + tw::localTestTime(variedEntries()[0].testedAt));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        // The window must show the old comment again too, not just the file. Column 5 is the
        // comment.
        QCOMPARE(window->model()->index(3, 5).data(Qt::EditRole).toString(),
                 QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""));

        // Edit entry…: its time, readings and comment changed; undone.
        EntryDialog *dialog = doubleClickCell(window, 2, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"))
            ->setDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        typeInto(dialog, {"7.0", "70", "100", "200"});
        ModalScript none;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, none);
        QVERIFY(dumpOf(logPath()) != original);
        // The text names the entry by its new time, 03:04, not by the one it had before the edit.
        QCOMPARE(undo->text(), QStringLiteral("&Undo edit of 2026-01-02 03:04"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        // The window goes first, so the second process reads the log after the window that did the
        // undo has closed it.
        m_f->window.reset();

        QProcess restarted;
        // Runs this same test executable, which with this argument prints the window's rows as a
        // JSON array of arrays, one string per cell.
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-log-window")});
        QVERIFY(restarted.waitForFinished(30000));
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        const QJsonArray rows = QJsonDocument::fromJson(restarted.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].toArray().at(5).toString(), QString(3000, QLatin1Char('w')));
        QCOMPARE(rows[3].toArray().at(5).toString(), QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""));
        // Showing the log in the second process must not have changed it either.
        QCOMPARE(dumpOf(logPath()), original);
    }
};

// The main made here has to serve the --print-log-window restart as well as the normal test run.
TIDEWELL_LOG_WINDOW_TEST_MAIN(TestLogEdit)

#include "tst_logedit.moc"
