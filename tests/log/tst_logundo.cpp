// Entry > Undo and Redo of the log window, through its menu and its keys:
// back and forth through every change made while it is open — an append
// from the Chemistry tab, a delete, a comment typed in place, Edit entry,
// an import — each a durable write, each named in the menu; and never over
// a change another Tidewell made to the entry meanwhile.
#include "LogWindowDriver.h"
#include "common/TestMain.h"

#include "ui/logmodule/EntryDialog.h"

#include <QDialogButtonBox>
#include <QMenu>

using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;
using tw::ui::frmLog;

namespace {

QString timeOf(qint64 id)
{
    return tw::localTestTime(TestLog(TestLog::defaultPath()).entry(id).value.testedAt);
}

// Entry > Undo (or Redo) clicked in the window's menu bar, as a user does;
// `shown`: the words the menu showed for it.
ModalScript chooseFromEntryMenu(frmLog *window, const char *name, QString *shown)
{
    ModalScript script;
    runWithModals(
        [&] {
            QMenuBar *bar = window->menuBar();
            QAction *entry = bar->actions().value(1);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY2(menu && menu->objectName() == QLatin1String("mnuEntry"), "the Entry menu did not open");
            QAction *chosen = window->findChild<QAction *>(QString::fromLatin1(name));
            *shown = chosen->text();
            QVERIFY2(chosen->isEnabled(), name);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        },
        script);
    return script;
}

} // namespace

class TestLogUndo : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    void undoAndRedoGoThroughEveryChange()
    {
        m_d.seed(taggedEntries("seed", 3, QDate(2026, 6, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        QAction *undo = LogWindowDriver::action(window, "actUndo");
        QAction *redo = LogWindowDriver::action(window, "actRedo");
        QVERIFY(undo && redo);
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QCOMPARE(redo->text(), QStringLiteral("&Redo"));
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));

        QStringList states{storedRows(m_d.logPath())}, names;
        const auto changed = [&](const QString &name) {
            states << storedRows(m_d.logPath());
            names << name;
            QVERIFY2(states.last() != states.value(states.size() - 2), qPrintable(name));
            QCOMPARE(undo->text(), QStringLiteral("&Undo ") + name);
        };

        // Append to Log on the Chemistry tab, the window open.
        const ModalScript appended = m_d.append({"7.4", "81", "105", "320"}, QStringLiteral("from the tab"));
        QVERIFY(!appended.boxes.empty());
        changed(QStringLiteral("append of ") + timeOf(4));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Delete entry of seed-1.
        LogWindowDriver::select(window, LogWindowDriver::rowOf(window, 1));
        const QString deleted = timeOf(1);
        LogWindowDriver::trigger(window, "actDeleteEntry", QStringLiteral("Delete"));
        changed(QStringLiteral("delete of ") + deleted);

        // A comment typed in place.
        QPlainTextEdit *editor = LogWindowDriver::typeComment(window, LogWindowDriver::rowOf(window, 2),
                                                              QStringLiteral("typed in place"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Tab);
        changed(QStringLiteral("comment edit of ") + timeOf(2));

        // Edit entry: a reading and the time.
        LogWindowDriver::select(window, LogWindowDriver::rowOf(window, 3));
        LogWindowDriver::action(window, "actEditEntry")->trigger();
        auto *dialog = qobject_cast<tw::ui::EntryDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *ph = dialog->findChild<QLineEdit *>(QStringLiteral("txtpH"));
        ph->selectAll();
        QTest::keyClicks(ph, QStringLiteral("7.0"));
        ModalScript none;
        runWithModals([&] { dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); }, none);
        QVERIFY(none.boxes.empty());
        changed(QStringLiteral("edit of ") + timeOf(3));

        // Import of a CSV file of two tests.
        const QString csv = m_d.elsewhere(QStringLiteral("two.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Date & Time,pH,Temp,CH,TA,Comments\r\n"
                    "2026-07-01T09:00:00Z,7.2,79,300,100,imported one\r\n"
                    "2026-07-02T09:00:00Z,7.3,80,310,101,imported two\r\n");
        }
        LogWindowDriver::trigger(window, "actImport", {}, csv);
        changed(QStringLiteral("import of 2 entries"));
        QCOMPARE(window->model()->rowCount(), 5);

        // Back through all five: Ctrl+Z, then Entry > Undo in turn.
        for (int step = 5; step >= 1; --step) {
            QCOMPARE(undo->text(), QStringLiteral("&Undo ") + names[step - 1]);
            QString inMenu;
            const ModalScript seen = step % 2 ? LogWindowDriver::press(window, Qt::Key_Z, Qt::ControlModifier)
                                              : chooseFromEntryMenu(window, "actUndo", &inMenu);
            QVERIFY2(seen.boxes.empty(), seen.boxes.empty() ? "" : qPrintable(seen.boxes[0].text));
            if (!(step % 2))
                QCOMPARE(inMenu, QStringLiteral("&Undo ") + names[step - 1]);
            QCOMPARE(storedRows(m_d.logPath()), states[step - 1]);
            QCOMPARE(redo->text(), QStringLiteral("&Redo ") + names[step - 1]);
        }
        QVERIFY(!undo->isEnabled());
        QCOMPARE(window->model()->rowCount(), 3);

        // And forth again: Entry > Redo, then Ctrl+Shift+Z in turn.
        for (int step = 1; step <= 5; ++step) {
            QCOMPARE(redo->text(), QStringLiteral("&Redo ") + names[step - 1]);
            QString inMenu;
            const ModalScript seen = step % 2 ? chooseFromEntryMenu(window, "actRedo", &inMenu)
                                              : LogWindowDriver::press(window, Qt::Key_Z,
                                                                       Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY2(seen.boxes.empty(), seen.boxes.empty() ? "" : qPrintable(seen.boxes[0].text));
            if (step % 2)
                QCOMPARE(inMenu, QStringLiteral("&Redo ") + names[step - 1]);
            QCOMPARE(storedRows(m_d.logPath()), states[step]);
            QCOMPARE(undo->text(), QStringLiteral("&Undo ") + names[step - 1]);
        }
        QVERIFY(!redo->isEnabled());
        QCOMPARE(window->model()->rowCount(), 5);

        // A new change ends what could be redone; a new window starts afresh.
        LogWindowDriver::press(window, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(redo->isEnabled());
        m_d.append({"7.6", "82", "106", "321"}, QStringLiteral("another"));
        QVERIFY(!redo->isEnabled());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = m_d.viewLog();
        QVERIFY(!LogWindowDriver::action(window, "actUndo")->isEnabled());
        QCOMPARE(LogWindowDriver::action(window, "actUndo")->text(), QStringLiteral("&Undo"));
    }

    // Another Tidewell changes the entry after this window edited it: the
    // undo changes nothing, says so, and the steps before it still undo.
    void anUndoNeverOverwritesAChangeMadeElsewhere()
    {
        m_d.seed(taggedEntries("seed", 3, QDate(2026, 6, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const QString before = storedRows(m_d.logPath());
        LogWindowDriver::select(window, LogWindowDriver::rowOf(window, 1));
        LogWindowDriver::trigger(window, "actDeleteEntry", QStringLiteral("Delete"));
        QPlainTextEdit *editor = LogWindowDriver::typeComment(window, LogWindowDriver::rowOf(window, 2),
                                                              QStringLiteral("mine"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(LogWindowDriver::action(window, "actUndo")->text(),
                 QStringLiteral("&Undo comment edit of ") + timeOf(2));

        QProcess other;
        startProbe(other, {"set-comment", m_d.logPath(), "2", "theirs"});
        QVERIFY(other.waitForFinished(30000) && other.exitCode() == 0);
        const QString theirs = storedRows(m_d.logPath());

        const ModalScript seen = LogWindowDriver::press(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(seen.boxes.size(), size_t(1));
        QCOMPARE(seen.boxes[0].text, QStringLiteral("This entry was changed in another Tidewell window; the "
                                                    "list now shows the log as it is."));
        QCOMPARE(storedRows(m_d.logPath()), theirs);
        QCOMPARE(LogWindowDriver::commentIn(window, LogWindowDriver::rowOf(window, 2)), QStringLiteral("theirs"));
        QCOMPARE(LogWindowDriver::action(window, "actUndo")->text(),
                 QStringLiteral("&Undo delete of ") + tw::localTestTime(QDateTime(QDate(2026, 6, 1), QTime(9, 15), Qt::UTC)));
        QVERIFY(LogWindowDriver::press(window, Qt::Key_Z, Qt::ControlModifier).boxes.empty());
        QCOMPARE(storedRows(m_d.logPath()), QString(before).replace(QStringLiteral("'seed-2'"), QStringLiteral("'theirs'")));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogUndo)
#include "tst_logundo.moc"
