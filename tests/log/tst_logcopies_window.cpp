// The log's copies as the user meets them in the log window: Back up aimed
// at the log's own journal, a hostile backup chosen for Restore, the window
// kept alive while a large backup is judged and while a restore meets
// another Tidewell's read, Cancel on the progress dialog, Clear Log when
// links take its copy's names.
#include "LogFixture.h"
#include "common/TestMain.h"
#include "usability/LogWindowFixture.h"

#include "ui/logmodule/frmLog.h"

#include "log/TestLog.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;
using tw::ui::frmLog;

namespace {

// Triggers a menu entry of the log window, answering the file dialog it
// opens with `path` and every box as `script` says.
ModalScript runLogCommand(frmLog *window, const char *action, const QString &path, ModalScript script)
{
    auto *command = window->findChild<QAction *>(QString::fromLatin1(action));
    [&] { QVERIFY2(command, action); }();
    if (!command)
        return script;
    answerSaveDialog(path, nullptr);
    runWithModals([&] { command->trigger(); }, script, 60000);
    return script;
}

ModalScript answering(const QString &answer)
{
    ModalScript script;
    script.answer = answer;
    return script;
}

// The longest the event loop went without running a timer of 10 ms while
// it lived: how long the window was frozen.
class Frozen {
public:
    Frozen()
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start();
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

QStringList workingFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".new-"));
}

QString dumpOf(const QString &path)
{
    return rawValue(path, "SELECT group_concat(id || ',' || tested_at || ',' || comment, char(10)) FROM entries").toString();
}

} // namespace

class TestLogCopiesWindow : public QObject {
    Q_OBJECT

    LogWindowFixture m_f;
    QString dataDir() const { return QFileInfo(m_f.logPath()).absolutePath(); }
    QString elsewhere() const
    {
        const QString dir = dataDir() + QStringLiteral("/elsewhere");
        QDir().mkpath(dir);
        return dir;
    }
    // A backup another Tidewell made: `count` entries, and more by SQL.
    QString makeBackup(int count, const QString &name, int more = 0)
    {
        const QString backup = elsewhere() + QLatin1Char('/') + name;
        TestLog other(elsewhere() + QStringLiteral("/other-") + name);
        QList<LogEntry> entries;
        for (int i = 0; i < count; ++i)
            entries << LogEntry{0, QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC).addDays(i),
                                {"7.4", "81", "320", "105"}, QStringLiteral("theirs %1").arg(i), true};
        [&] { QVERIFY(other.appendAll(entries).ok()); }();
        if (more > 0)
            execRaw(other.filePath(),
                    {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
                                    "temp_value, calcium_value, alkalinity_value, comment) SELECT "
                                    "strftime('%Y-%m-%dT%H:%M:%SZ', 1577865600 + i * 60, 'unixepoch'), '7.5', '80', "
                                    "'350', '110', 7.5, 80, 350, 110, 'more ' || i FROM n")
                         .arg(more - 1)});
        [&] { QVERIFY(other.backupTo(backup).ok()); }();
        return backup;
    }

private slots:
    void init() { m_f.open(); }
    void cleanup() { m_f.close(); }

    // Back up onto the log's own write-ahead journal: Replace is asked (the
    // file is there), then it is refused with an error, and nothing written.
    void backingUpOntoTheLogsJournalIsRefused()
    {
        m_f.seed({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}});
        frmLog *window = m_f.viewLog();
        const QString wal = m_f.logPath() + QStringLiteral("-wal");
        // Another Tidewell holds the log open: its journal is there.
        TestLog holding(m_f.logPath());
        QVERIFY(holding.append({"7.2", "78", "310", "100"}, QStringLiteral("held")).ok());
        QVERIFY(QFileInfo::exists(wal));
        ModalScript yes;
        yes.press = QMessageBox::Yes;
        const qint64 size = QFileInfo(wal).size();
        const ModalScript seen = runLogCommand(window, "actBackUp", wal, yes);
        QCOMPARE(seen.boxes.size(), size_t(2));
        QCOMPARE(seen.boxes[1].icon, QMessageBox::Critical);
        QVERIFY2(seen.boxes[1].text.contains(QStringLiteral("the log's write-ahead journal")), qPrintable(seen.boxes[1].text));
        QVERIFY2(seen.boxes[1].text.contains(QStringLiteral("nothing was written")), qPrintable(seen.boxes[1].text));
        QCOMPARE(QFileInfo(wal).size(), size);
        QVERIFY(holding.append({"7.3", "78", "310", "100"}, QStringLiteral("after")).ok());
        QCOMPARE(integrityCheck(m_f.logPath()), QStringLiteral("ok"));
        QCOMPARE(holding.count().value, 4);
    }

    // A backup whose entries are a view is refused by Restore before it asks
    // anything, and the log stays as it was.
    void aBackupOfViewsIsRefusedBeforeTheQuestion()
    {
        m_f.seed({{"7.5", "80", "350", "110"}});
        const QString backup = makeBackup(3, QStringLiteral("view.sqlite"));
        execRaw(backup, {"CREATE VIEW recent AS SELECT * FROM entries ORDER BY tested_at DESC"});
        const QString before = dumpOf(m_f.logPath());
        frmLog *window = m_f.viewLog();
        const ModalScript seen = runLogCommand(window, "actRestore", backup, answering(QStringLiteral("Restore")));
        QCOMPARE(seen.boxes.size(), size_t(1));
        QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("it holds a view, recent,")), qPrintable(seen.boxes[0].text));
        QVERIFY(seen.boxes[0].text.contains(QStringLiteral("The test log was not changed.")));
        QCOMPARE(dumpOf(m_f.logPath()), before);
        QCOMPARE(workingFiles(dataDir()), QStringList());
    }

    // Judging a large backup keeps the window alive, and its progress
    // dialog's Cancel stops it: no question, nothing left behind.
    void theWindowLivesWhileABackupIsJudged()
    {
        m_f.seed({{"7.5", "80", "350", "110"}});
        const QString backup = makeBackup(1, QStringLiteral("large.sqlite"), 600000);
        frmLog *window = m_f.viewLog();
        {
            const Frozen frozen;
            const ModalScript seen = runLogCommand(window, "actRestore", backup, answering(QStringLiteral("Cancel")));
            QVERIFY2(frozen.longest() < 300, qPrintable(QStringLiteral("the window froze %1 ms").arg(frozen.longest())));
            QCOMPARE(seen.boxes.size(), size_t(1));   // the question, answered Cancel
            QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("holds 600,001 entries"))
                         || seen.boxes[0].text.contains(QStringLiteral("holds 600001 entries")),
                     qPrintable(seen.boxes[0].text));
        }
        // Cancel on the progress dialog, while another program keeps the
        // backup locked: it stops at once.
        QProcess locker;
        startProbe(locker, {"hold-all", backup, "4000"});
        QVERIFY(locker.waitForReadyRead(5000));
        ModalScript cancel = answering(QStringLiteral("Restore"));
        QElapsedTimer sinceCancel, sinceStart;
        qint64 wentOn = -1;   // until the dialog went, its command done
        qint64 shownAfter = -1;
        cancel.onDialog = [&](QDialog *dialog) {
            auto *progress = qobject_cast<QProgressDialog *>(dialog);
            if (!progress)
                return false;
            shownAfter = sinceStart.elapsed();
            QObject::connect(progress, &QObject::destroyed, [&] { wentOn = sinceCancel.elapsed(); });
            sinceCancel.start();
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            return true;
        };
        sinceStart.start();
        const ModalScript seen = runLogCommand(window, "actRestore", backup, cancel);
        QVERIFY2(sinceCancel.isValid(), "no progress dialog was shown");
        // It comes up within a moment of the wait, not at its end.
        QVERIFY2(shownAfter < 1500, qPrintable(QStringLiteral("the progress dialog came after %1 ms").arg(shownAfter)));
        // The lock is held four seconds more: the copy would wait for it.
        QVERIFY2(wentOn >= 0 && wentOn < 1000, qPrintable(QStringLiteral("went on %1 ms after Cancel").arg(wentOn)));
        QCOMPARE(seen.boxes.size(), size_t(0));
        locker.waitForFinished(10000);
        QCOMPARE(TestLog(m_f.logPath()).count().value, 1);
        QCOMPARE(workingFiles(dataDir()), QStringList());
    }

    // A restore while another Tidewell holds a read of the log: done, and
    // the window never frozen waiting for that read to end.
    void aRestoreNeverFreezesTheWindowForAnotherReader()
    {
        m_f.seed(QList<tw::LogReadings>(3000, {"7.5", "80", "350", "110"}));
        const QString backup = makeBackup(10, QStringLiteral("small.sqlite"));
        frmLog *window = m_f.viewLog();
        QProcess reader;
        startProbe(reader, {"hold-read", m_f.logPath(), "6000"});
        QVERIFY(reader.waitForReadyRead(5000));
        const Frozen frozen;
        const ModalScript seen = runLogCommand(window, "actRestore", backup, answering(QStringLiteral("Restore")));
        const qint64 longest = frozen.longest();
        QCOMPARE(seen.boxes.size(), size_t(2));
        QVERIFY2(seen.boxes[1].text.contains(QStringLiteral("it holds 10 entries")), qPrintable(seen.boxes[1].text));
        QVERIFY2(longest < 300, qPrintable(QStringLiteral("the window froze %1 ms").arg(longest)));
        reader.waitForFinished(10000);
    }

    // Links to nowhere at the names of Clear's next copies: the question
    // names a free one, and the log is cleared with its copy kept there.
    void clearPassesOverNamesTakenByLinks()
    {
        m_f.seed({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}});
        const QDateTime now = QDateTime::currentDateTime();
        QStringList links;
        for (int s = 0; s < 4; ++s) {
            const QString stem = dataDir() + QStringLiteral("/tidewell-log-before-clear-")
                + now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
            for (const QString &name : {stem + QStringLiteral(".sqlite"), stem + QStringLiteral("-2.sqlite")}) {
                QVERIFY(::symlink("/nowhere/at/all", QFile::encodeName(name).constData()) == 0);
                links << name;
            }
        }
        ModalScript clear = answering(QStringLiteral("Clear Log"));
        runWithModals([&] { m_f.main->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));
        QVERIFY2(!clear.boxes[0].text.contains(QStringLiteral("File exists")), qPrintable(clear.boxes[0].text));
        for (const QString &link : links)
            QVERIFY2(!clear.boxes[0].text.contains(QDir::toNativeSeparators(link) + QLatin1Char('\n')), qPrintable(link));
        QCOMPARE(TestLog(m_f.logPath()).count().value, 0);
        const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(clear.boxes[0].text.contains(QDir::toNativeSeparators(dataDir() + QLatin1Char('/') + copies[0])));
        QCOMPARE(rawValue(dataDir() + QLatin1Char('/') + copies[0], "SELECT count(*) FROM entries").toInt(), 2);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogCopiesWindow)

#include "tst_logcopies_window.moc"
