// An open log window and another Tidewell on the same log: the window
// follows what the other does, keeping its selection on the same entry, and
// a write from the window (Delete entry, Edit entry, a comment typed in
// place) never lands on an entry other than the one it showed.
#include "LogWindowDriver.h"
#include "common/TestMain.h"

#include "ui/logmodule/EntryDialog.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>

using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;
using tw::ui::frmLog;

namespace {

const QString kChangedElsewhere = QStringLiteral(
    "This entry was changed in another Tidewell window; the list now shows the log as it is.");

void runProbe(const QStringList &args)
{
    QProcess other;
    startProbe(other, args);
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
}

QStringList commentsShown(const frmLog *window)
{
    QStringList out;
    for (int r = 0; r < window->model()->rowCount(); ++r)
        out << LogWindowDriver::commentIn(window, r);
    return out;
}

} // namespace

class TestLogFollow : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    // Another Tidewell appends and edits: the window shows it within about
    // a second, untouched, its current row still on the same entry; when
    // the window is activated it looks at once.
    void theWindowFollowsAnotherTidewell()
    {
        m_d.seed(taggedEntries("gui", 20, QDate(2026, 5, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        LogWindowDriver::select(window, 5);
        const std::optional<qint64> chosen = LogWindowDriver::currentId(window);
        QVERIFY(chosen);

        runProbe({"append", m_d.logPath(), "3", "other"});   // newest: they go on top
        QTRY_COMPARE_WITH_TIMEOUT(window->model()->rowCount(), 23, 2500);
        QCOMPARE(LogWindowDriver::currentId(window), chosen);
        QCOMPARE(LogWindowDriver::list(window)->currentIndex().row(), 8);
        QCOMPARE(LogWindowDriver::commentIn(window, 0), QStringLiteral("other-2"));

        runProbe({"set-comment", m_d.logPath(), QString::number(*chosen), "edited there"});
        QTRY_COMPARE_WITH_TIMEOUT(LogWindowDriver::commentIn(window, 8), QStringLiteral("edited there"), 2500);
        QCOMPARE(LogWindowDriver::currentId(window), chosen);

        // Activated: no second's wait.
        runProbe({"append", m_d.logPath(), "1", "activated"});
        QCOMPARE(window->model()->rowCount(), 23);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activate);
        QCOMPARE(window->model()->rowCount(), 24);
        QCOMPARE(LogWindowDriver::currentId(window), chosen);
    }

    // The entry a window shows is replaced in the log by another Tidewell
    // (a restore of another backup: the same ids, other entries) before
    // the window's write: the write changes nothing, says so, and the list
    // shows the log as it is.
    void aWriteAfterAnotherTidewellRestored_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("Delete entry") << "delete";
        QTest::newRow("Edit entry, its dialog open during the restore") << "edit";
        QTest::newRow("a comment typed in place during the restore") << "comment";
    }
    void aWriteAfterAnotherTidewellRestored()
    {
        QFETCH(QString, write);
        const QString backup = m_d.elsewhere(QStringLiteral("other.sqlite"));
        {
            TestLog other(m_d.elsewhere(QStringLiteral("other-log.sqlite")));
            QVERIFY(other.appendAll(taggedEntries("other", 3, QDate(2026, 6, 1))).ok());
            QVERIFY(other.backupTo(backup).ok());
        }
        m_d.seed(taggedEntries("gui", 3, QDate(2026, 6, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const int row = LogWindowDriver::rowOf(window, 1);   // "gui-1", the oldest
        QCOMPARE(LogWindowDriver::commentIn(window, row), QStringLiteral("gui-1"));
        LogWindowDriver::select(window, row);

        tw::ui::EntryDialog *dialog = nullptr;
        QPlainTextEdit *editor = nullptr;
        if (write == QLatin1String("edit")) {
            LogWindowDriver::action(window, "actEditEntry")->trigger();
            dialog = qobject_cast<tw::ui::EntryDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
        } else if (write == QLatin1String("comment")) {
            editor = LogWindowDriver::typeComment(window, row, QStringLiteral("typed here"));
            QVERIFY(editor);
        }

        runProbe({"restore", m_d.logPath(), backup});
        const QString restored = storedRows(m_d.logPath());
        QVERIFY(restored.contains(QStringLiteral("'other-1'")));

        ModalScript seen;
        if (write == QLatin1String("delete")) {
            seen = LogWindowDriver::trigger(window, "actDeleteEntry", QStringLiteral("Delete"));
            QCOMPARE(seen.boxes.size(), size_t(2));   // the question, then why nothing was done
            QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("pH 7.5")), qPrintable(seen.boxes[0].text));
        } else if (write == QLatin1String("edit")) {
            auto *ph = dialog->findChild<QLineEdit *>(QStringLiteral("txtpH"));
            ph->selectAll();
            QTest::keyClicks(ph, QStringLiteral("7.1"));
            runWithModals([&] { dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); },
                          seen);
            QCOMPARE(seen.boxes.size(), size_t(1));
            QTRY_VERIFY(!QApplication::activeModalWidget());   // the form of an entry that is no more closed
        } else {
            runWithModals([&] { QTest::keyClick(editor, Qt::Key_Tab); }, seen);
            QCOMPARE(seen.boxes.size(), size_t(1));
        }
        QCOMPARE(seen.boxes.back().text, kChangedElsewhere);
        QCOMPARE(storedRows(m_d.logPath()), restored);
        QCOMPARE(commentsShown(window), (QStringList{"other-3", "other-2", "other-1"}));
        QCOMPARE(integrityCheck(m_d.logPath()), QStringLiteral("ok"));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogFollow)
#include "tst_logfollow.moc"
