// Long log commands, as the user meets them: an Append while another
// Tidewell restores waits as long as that lasts, saying so, and can be
// given up without losing the comment; and while a command of this
// Tidewell's runs, a click that would start another starts nothing and
// shows what runs.
#include "LogWindowDriver.h"
#include "common/TestMain.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using namespace tw::test;
using tw::TestLog;
using tw::ui::frmLog;

namespace {

// Matches on the start of the label and does not look at visibility, so it also finds a dialog
// that exists but has not appeared yet. Returns null when there is none; the caller checks
// isVisible() itself.
QProgressDialog *progressShowing(const QString &labelStart)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QList<QProgressDialog *> dialogs = w->findChildren<QProgressDialog *>();
        // findChildren leaves out the widget it is called on, so a top-level progress dialog is
        // added by hand. The cast gives null for other widgets, hence the null check below.
        dialogs << qobject_cast<QProgressDialog *>(w);
        for (QProgressDialog *dialog : dialogs)
            if (dialog && dialog->labelText().startsWith(labelStart))
                return dialog;
    }
    return nullptr;
}

} // namespace

class TestLogBusy : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    // Qt Test calls init and cleanup around every test and every data row, so the Cancel row does
    // not inherit the log or the comment of the row before it.
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    void anAppendWaitsForAnotherTidewellsRestore_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("waits it out") << false;
        QTest::newRow("Cancel") << true;
    }
    void anAppendWaitsForAnotherTidewellsRestore()
    {
        QFETCH(bool, cancel);
        // Starting from 1 entry, the count tells the outcomes apart: 2 after a wait that ends in
        // an append, 1 after Cancel.
        m_d.seed(taggedEntries("seed", 1, QDate(2026, 6, 1)));
        QProcess other;
        startProbe(other, {"hold-as-command", m_d.logPath(), "6000", "restoring"});
        // The first output from the other process is awaited, so that the Append does not begin
        // before that process is under way.
        QVERIFY(other.waitForReadyRead(10000));

        ModalScript script;
        QString note;
        QStringList buttons;
        script.onOther = [&](QWidget *modal) {
            auto *progress = qobject_cast<QProgressDialog *>(modal);
            if (!progress)
                return;
            // Label and button texts are copied while the dialog exists and compared after the
            // command has ended.
            note = progress->labelText();
            for (QPushButton *b : progress->findChildren<QPushButton *>())
                buttons << b->text();
            if (cancel)
                progress->findChild<QPushButton *>()->click();
        };
        // What the driver saw comes back in the returned script, so boxes must be read from that.
        script = m_d.append({"7.4", "81", "105", "320"}, QStringLiteral("kept comment"), script);
        QCOMPARE(note, QStringLiteral("Waiting for another Tidewell window to finish restoring the log\u2026"));
        QCOMPARE(buttons, QStringList{QStringLiteral("Cancel")});
        QCOMPARE(script.boxes.size(), size_t(1));
        const QString told = script.boxes[0].text;
        if (!cancel) {
            QVERIFY2(told.startsWith(QStringLiteral("The test of ")) && told.endsWith(QStringLiteral(" was added to the log.")),
                     qPrintable(told));
            QCOMPARE(TestLog(m_d.logPath()).count().value, 2);
            return;
        }
        QVERIFY2(told.startsWith(QStringLiteral("The test was not added to the log.\n\nYou stopped waiting for "
                                                "another Tidewell window to finish restoring the log.")),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Your comment was not lost")), qPrintable(told));
        QCOMPARE(TestLog(m_d.logPath()).count().value, 1);
        // The other process must be gone before the next Append, which would otherwise have to
        // wait for it again.
        QVERIFY(other.waitForFinished(10000));

        // The next Append offers the comment again.
        QString offered;
        ModalScript again;
        // The text is read before the dialog is rejected. This Append is given an empty comment,
        // so the offered words can only be those kept from the cancelled one.
        again.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            offered = edit->toPlainText();
            dialog->reject();
        };
        m_d.append({"7.4", "81", "105", "320"}, {}, again);
        QCOMPARE(offered, QStringLiteral("kept comment"));
    }

    // A click on Append to Log in the moment before the restore's progress
    // dialog shows: nothing starts, and the dialog shows at once.
    void noOtherLogCommandStartsWhileOneRuns()
    {
        const QString backup = m_d.elsewhere(QStringLiteral("big.sqlite"));
        {
            TestLog big(m_d.elsewhere(QStringLiteral("big-log.sqlite")));
            // The restore has to last long enough for the timer below to find its progress dialog
            // before it appears; a small log could be finished first.
            QVERIFY(big.appendAll(taggedEntries("big", 100000, QDate(1700, 1, 1))).ok());
            QVERIFY(big.backupTo(backup).ok());
        }
        m_d.seed(taggedEntries("seed", 1, QDate(2026, 6, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);

        bool clicked = false, hiddenBefore = false, shownAfter = false;
        QTimer watch;
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&] {
            QProgressDialog *restoring = progressShowing(QStringLiteral("Restoring the log"));
            if (clicked || !restoring)
                return;
            // Set before the click, so that a timeout delivered while the click is being handled
            // cannot click a second time.
            clicked = true;
            hiddenBefore = !restoring->isVisible();
            m_d.main->window->activateWindow();
            QTest::mouseClick(m_d.main->button(QStringLiteral("cmdAppender")), Qt::LeftButton);
            shownAfter = restoring->isVisible();
        });
        // Started before the command, because runWithModals returns only once the restore is over.
        // The timeouts arrive while the restore lets events through.
        watch.start();
        m_d.main->window->tabs()->setCurrentIndex(1);
        // All four readings are filled in, so empty boxes cannot be the reason that no Append
        // starts.
        for (const char *box : {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd"})
            m_d.main->type(QString::fromLatin1(box), QStringLiteral("7"));
        ModalScript script;
        script.answer = QStringLiteral("Restore");
        script.comment = QStringLiteral("clicked during the restore");
        // Leaves the progress dialog alone, so the restore is not cancelled.
        script.onOther = [](QWidget *) {};
        answerSaveDialog(backup, nullptr);
        runWithModals([&] { LogWindowDriver::action(window, "actRestore")->trigger(); }, script, 30000);
        watch.stop();

        // Shows that the timer really met the dialog; without a click the checks below would prove
        // nothing.
        QVERIFY(clicked);
        QVERIFY(hiddenBefore);
        QCOMPARE(script.commentDialogs.size(), size_t(0));   // no Append began
        QVERIFY(shownAfter);   // what runs is shown at once
        // Exactly the backup's entries: the seeded one was replaced, and an Append that got
        // through afterwards would make it 100001.
        QCOMPARE(TestLog(m_d.logPath()).count().value, 100000);
        // The last box is the one to read, as the restore's question comes before its report.
        QVERIFY2(!script.boxes.empty() && script.boxes.back().text.startsWith(QStringLiteral("The log was restored")),
                 script.boxes.empty() ? "no box" : qPrintable(script.boxes.back().text));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogBusy)
#include "tst_logbusy.moc"
