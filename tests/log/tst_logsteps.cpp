// The log's own side of several Tidewells on one log: writes from a window
// check the entry it showed; an import is undone and redone exactly; the
// entry counter holds whatever another writer's settings; a write waits as
// long as another Tidewell's long command lasts (and no longer for anything
// else); and no write starts under a command of this process's own.
#include "LogFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/LogTableModel.h"

#include "core/CsvImport.h"
#include "log/TestLog.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <limits>
#include <memory>

using namespace tw::test;
using tw::LogEntry;
using tw::LogStatus;
using tw::TestLog;

namespace {

const tw::LogReadings kReadings{"7.5", "80", "350", "110"};

QList<LogEntry> entriesTagged(const char *tag, int count, const QDateTime &from)
{
    QList<LogEntry> out;
    for (int i = 0; i < count; ++i)
        out << LogEntry{0, from.addSecs(qint64(i) * 3600), kReadings,
                        QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i + 1), true};
    return out;
}

qint64 rowsIn(const QString &path)
{
    return rawValue(path, "SELECT count(*) FROM entries").toLongLong();
}

// A backup of 100,000 entries: its restore lasts long enough to be met.
QString largeBackup(const QString &dir)
{
    const QString backup = dir + QStringLiteral("/b.sqlite");
    TestLog b(dir + QStringLiteral("/b-log.sqlite"));
    if (!b.appendAll(entriesTagged("B", 100000, QDateTime(QDate(2001, 1, 1), QTime(8, 0), Qt::UTC))).ok()
        || !b.backupTo(backup).ok())
        return {};
    return backup;
}

} // namespace

class TestLogSteps : public QObject {
    Q_OBJECT

    QString m_dir, m_path;

private slots:
    void init()
    {
        m_dir = freshDataDir(QTest::currentTestFunction());
        m_path = m_dir + QStringLiteral("/tidewell-log.sqlite");
    }

    // Another writer (the sqlite3 tool, another program) with its own
    // settings: the count stays that of the rows, and a list of the log
    // shows every one of them.
    void theCountHoldsWhateverAnotherWriterDoes_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("rows");
        for (const bool recursive : {false, true}) {
            const char *setting = recursive ? "recursive triggers" : "plain";
            QTest::addRow("%s: REPLACE of one", setting)
                << recursive << "INSERT OR REPLACE INTO entries (id, tested_at, ph, temp, calcium, "
                                "alkalinity, ph_value, temp_value, calcium_value, alkalinity_value, "
                                "comment) SELECT id, tested_at, ph, temp, calcium, alkalinity, ph_value, "
                                "temp_value, calcium_value, alkalinity_value, 'replaced' FROM entries "
                                "WHERE id = 2"
                << 4;
            QTest::addRow("%s: REPLACE of every one", setting)
                << recursive << "REPLACE INTO entries SELECT * FROM entries" << 4;
            QTest::addRow("%s: OR IGNORE of one there", setting)
                << recursive << "INSERT OR IGNORE INTO entries SELECT * FROM entries WHERE id = 3" << 4;
            QTest::addRow("%s: REPLACE of a new id", setting)
                << recursive << "INSERT OR REPLACE INTO entries SELECT 99, tested_at, ph, temp, calcium, "
                                "alkalinity, ph_value, temp_value, calcium_value, alkalinity_value, "
                                "'new' FROM entries WHERE id = 1"
                << 5;
        }
    }
    void theCountHoldsWhateverAnotherWriterDoes()
    {
        QFETCH(bool, recursive);
        QFETCH(QString, statement);
        QFETCH(int, rows);
        {
            TestLog log(m_path);
            for (const LogEntry &e : entriesTagged("e", 4, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC)))
                QVERIFY(log.append(e.readings, e.comment, e.testedAt).ok());
        }
        execRaw(m_path, {recursive ? QStringLiteral("PRAGMA recursive_triggers = ON")
                                   : QStringLiteral("PRAGMA recursive_triggers = OFF"),
                         statement});
        QCOMPARE(rowsIn(m_path), qint64(rows));
        auto log = std::make_shared<TestLog>(m_path);
        QVERIFY(log->append(kReadings, QStringLiteral("after"), QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC)).ok());
        ++rows;
        QCOMPARE(rowsIn(m_path), qint64(rows));
        QCOMPARE(log->count().value, qint64(rows));
        QCOMPARE(TestLog(m_path).count().value, qint64(rows));

        // The window's list: a row for every entry, each entry once.
        tw::ui::LogTableModel model(log);
        model.sort(int(tw::LogColumn::TestedAt), Qt::DescendingOrder);
        QCOMPARE(model.rowCount(), rows);
        QSet<qint64> ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.index(r, 0).data(tw::ui::LogTableModel::EntryIdRole).toLongLong();
        QCOMPARE(ids.size(), rows);
    }

    // Each write from a window names the entry as the window showed it;
    // when another window changed that entry first, the write changes
    // nothing and says so.
    void aWriteChecksTheEntryShown_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("elsewhere");
        for (const char *write : {"delete", "comment", "edit", "undo of an edit", "undo of a delete"})
            for (const char *elsewhere : {"comment", "reading", "time", "deleted", "restored"}) {
                if (QByteArray(write) == "undo of a delete" && QByteArray(elsewhere) != "restored")
                    continue;   // the entry is not there to be changed
                QTest::addRow("%s after %s", write, elsewhere) << write << elsewhere;
            }
    }
    void aWriteChecksTheEntryShown()
    {
        QFETCH(QString, write);
        QFETCH(QString, elsewhere);
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
        const QString backup = m_dir + QStringLiteral("/other.sqlite");
        {
            TestLog other(m_dir + QStringLiteral("/other-log.sqlite"));
            QVERIFY(other.appendAll(entriesTagged("other", 3, june)).ok());
            QVERIFY(other.backupTo(backup).ok());
        }
        TestLog window(m_path);
        QVERIFY(window.appendAll(entriesTagged("gui", 3, june)).ok());
        LogEntry shown = window.entry(2).value;
        // For an undo: the change this window made, as it left the entry.
        std::optional<LogEntry> now = shown, wanted = shown;
        if (write == QLatin1String("undo of an edit")) {
            LogEntry edited = shown;
            edited.comment = QStringLiteral("edited here");
            QVERIFY(window.updateEntry(shown, edited).ok());
            now = window.entry(2).value;
        } else if (write == QLatin1String("undo of a delete")) {
            QVERIFY(window.remove(shown).ok());
            now.reset();
        }

        // Another window, at the same time.
        {
            TestLog other(m_path);
            if (elsewhere == QLatin1String("restored")) {
                const auto copy = other.openBackup(backup);
                QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
                QVERIFY(other.restoreFrom(*copy.value).ok());
            } else if (elsewhere == QLatin1String("deleted")) {
                QVERIFY(other.remove(other.entry(2).value).ok());
            } else {
                const LogEntry there = other.entry(2).value;
                LogEntry changed = there;
                if (elsewhere == QLatin1String("comment"))
                    changed.comment = QStringLiteral("changed there");
                else if (elsewhere == QLatin1String("reading"))
                    changed.readings.ph = QStringLiteral("7.50");
                else
                    changed.testedAt = there.testedAt.addSecs(60);
                QVERIFY(other.updateEntry(there, changed).ok());
            }
        }
        const QString before = storedRows(m_path);
        QSignalSpy written(&window, &TestLog::entryWritten);
        LogStatus st;
        if (write == QLatin1String("delete"))
            st = window.remove(shown);
        else if (write == QLatin1String("comment"))
            st = window.updateComment(shown, QStringLiteral("typed here"));
        else if (write == QLatin1String("edit"))
            st = window.updateEntry(shown, LogEntry{shown.id, june, {"7.0", "70", "300", "90"}, "typed here", true});
        else
            st = window.putBack(now, wanted);
        QVERIFY(!st.ok());
        QVERIFY(st.stale);
        QCOMPARE(st.error, QStringLiteral("This entry was changed in another Tidewell window; the list now "
                                          "shows the log as it is."));
        QCOMPARE(storedRows(m_path), before);
        QCOMPARE(written.size(), 0);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // A comment the list cut short is the entry shown as far as it goes.
    void anEntryShownWithItsCommentCutIsStillTheOneShown()
    {
        TestLog log(m_path);
        const QString longComment = QString(300, QLatin1Char('x')) + QStringLiteral(" end");
        QVERIFY(log.append(kReadings, longComment).ok());
        const LogEntry preview = log.page({}, std::nullopt, 10, 100).value.entries.value(0);
        QVERIFY(!preview.commentComplete);
        QVERIFY(log.remove(preview).ok());
        QCOMPARE(rowsIn(m_path), qint64(0));
    }

    // The undo of an import takes out exactly what it added, and its redo
    // puts exactly that back; an imported entry changed elsewhere meanwhile
    // stops both, changing nothing.
    void anImportIsUndoneAndRedoneExactly()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(entriesTagged("kept", 3, QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC))).ok());
        const QString before = storedRows(m_path);
        const QByteArray csv = "Date & Time,pH,Temp,CH,TA,Comments\r\n"
                               "2026-05-01T09:00:00Z,7.5,80,350,110,kept-1\r\n"   // already there
                               "2026-06-01T09:00:00+02:00, 7.4 ,81,320,105,\"new, one\"\r\n"
                               "2026-06-02T09:00:00+02:00,7.3,82,330,100,new two\r\n";
        const tw::CsvImport read = tw::readLogCsv(std::string_view(csv.constData(), size_t(csv.size())));
        QVERIFY(read.refused.empty() && read.fileError.empty());
        QSignalSpy imported(&log, &TestLog::entriesImported);
        const auto done = log.importRows(read.rows);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.value.added, 2);
        QCOMPARE(imported.size(), 1);
        const auto span = imported[0][0].value<tw::LogImportedSpan>();
        QCOMPARE(span.count, 2);
        const QString after = storedRows(m_path);

        const auto taken = log.takeBackImport(span, [] { return true; });
        QVERIFY2(taken.ok(), qPrintable(taken.error));
        QCOMPARE(storedRows(m_path), before);
        verifyCountedHere();
        const auto put = log.putBackImport(taken.value, [] { return true; });
        QVERIFY2(put.ok(), qPrintable(put.error));
        QCOMPARE(storedRows(m_path), after);
        verifyCountedHere();

        // Another window edits one of them: neither step changes anything.
        {
            TestLog other(m_path);
            const qint64 newest = other.tally().value.newestId;
            QVERIFY(other.updateComment(other.entry(newest).value, QStringLiteral("changed there")).ok());
        }
        const QString edited = storedRows(m_path);
        const auto refused = log.takeBackImport(span);
        QVERIFY(!refused.ok() && refused.stale);
        QCOMPARE(refused.error, tw::kImportChangedElsewhere);
        QCOMPARE(storedRows(m_path), edited);
        // One of its ids taken meanwhile (a restore elsewhere): the redo of
        // the undone import refuses.
        QVERIFY(TestLog(m_path).clear().ok());
        QVERIFY(TestLog(m_path)
                    .putBack(std::nullopt, LogEntry{span.lastId, QDateTime(QDate(2026, 1, 1), QTime(), Qt::UTC),
                                                    kReadings, "restored elsewhere", true})
                    .ok());
        const QString restored = storedRows(m_path);
        const auto redo = log.putBackImport(taken.value);
        QVERIFY(!redo.ok() && redo.stale);
        QCOMPARE(redo.error, tw::kImportChangedElsewhere);
        QCOMPARE(storedRows(m_path), restored);

        // An import that adds nothing is no step.
        imported.clear();
        QVERIFY(log.importRows({}).ok());
        QCOMPARE(imported.size(), 0);
    }

    // Another Tidewell restores and imports over and over, each lasting
    // far longer than this one's wait for an ordinary writer: every append
    // waits as long as each command lasts, and none fails for it.
    void anAppendWaitsAsLongAsAnotherTidewellsCommandLasts()
    {
        const QDateTime y2020(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
        const QString backup = m_dir + QStringLiteral("/a.sqlite");
        const QString source = m_dir + QStringLiteral("/b.sqlite");
        {
            TestLog a(m_dir + QStringLiteral("/a-log.sqlite"));
            // Backups hold no test later than now: they are judged as Append judges.
            QVERIFY(a.appendAll(entriesTagged("A", 60000, y2020.addYears(-20))).ok());
            QVERIFY(a.backupTo(backup).ok());
            TestLog b(m_dir + QStringLiteral("/b-log.sqlite"));
            QVERIFY(b.appendAll(entriesTagged("B", 60000, y2020.addYears(-10))).ok());
            QVERIFY(b.backupTo(source).ok());
            QVERIFY(TestLog(m_path).appendAll(entriesTagged("A", 10, y2020)).ok());
        }
        QProcess other;
        startProbe(other, {"restore-import-loop", m_path, backup, source});
        QVERIFY(other.waitForReadyRead(60000));   // the first restore is in

        TestLog::Options quick;
        quick.busyTimeoutMs = 50;   // far shorter than a restore of 60,000
        TestLog log(m_path, quick);
        QElapsedTimer clock;
        clock.start();
        int added = 0;
        qint64 longest = 0;
        while (clock.elapsed() < 4000) {
            QElapsedTimer one;
            one.start();
            const auto st = log.append(kReadings, QStringLiteral("while busy %1").arg(added));
            QVERIFY2(st.ok(), qPrintable(st.error));
            longest = std::max(longest, one.elapsed());
            ++added;
            QTest::qWait(10);
        }
        other.kill();
        other.waitForFinished(10000);
        const QByteArray out = other.readAllStandardOutput();
        qInfo("%d appends, the longest waited %lld ms; the other committed %d restores and %d imports",
              added, longest, int(out.count("OK restore")), int(out.count("OK import")));
        QVERIFY2(longest > quick.busyTimeoutMs, "no append met a command: the test proves nothing");
        QVERIFY(out.count("OK restore") + out.count("OK import") >= 2);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // The wait says what it waits for, and can be given up.
    void aWaitSaysWhatItWaitsForAndCanBeGivenUp()
    {
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("first")).ok());
        QProcess other;
        startProbe(other, {"hold-as-command", m_path, "3000", "restoring"});
        QVERIFY(other.waitForReadyRead(10000));
        TestLog log(m_path);
        QStringList told;
        int asked = 0;
        log.setWaitNote([&](const QString &what) -> tw::LogKeepGoing {
            told << what;
            return [&] { return ++asked < 20; };
        });
        QElapsedTimer clock;
        clock.start();
        const auto st = log.append(kReadings, QStringLiteral("given up"));
        QVERIFY(!st.ok());
        QVERIFY2(clock.elapsed() < 2000, "the wait was not given up when asked");
        QCOMPARE(told, QStringList{QStringLiteral("restoring the log")});
        QVERIFY2(st.error.startsWith(QStringLiteral("The test was not added to the log.\n\nYou stopped "
                                                    "waiting for another Tidewell window to finish "
                                                    "restoring the log.")),
                 qPrintable(st.error));
        QCOMPARE(rowsIn(m_path), qint64(1));
        other.waitForFinished(10000);
    }

    // Another program holding the log is no Tidewell command: the write
    // waits the usual time for it, and says so.
    void anotherProgramIsWaitedForTheUsualTimeOnly()
    {
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("first")).ok());
        QProcess other;
        startProbe(other, {"hold", m_path, "4000"});
        QVERIFY(other.waitForReadyRead(10000));
        TestLog::Options quick;
        quick.busyTimeoutMs = 300;
        TestLog log(m_path, quick);
        QElapsedTimer clock;
        clock.start();
        const auto st = log.append(kReadings, QStringLiteral("refused"));
        QVERIFY(!st.ok());
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(st.error.contains(QStringLiteral("kept the log busy for more than 0.3 seconds")),
                 qPrintable(st.error));
        other.waitForFinished(10000);
    }

    // While a command of this process runs (its progress dialog's event
    // loop turning), a write of the same process is refused at once, saying
    // why, never left to wait for its own program.
    void noWriteStartsUnderACommandOfThisProcess()
    {
        const QString backup = largeBackup(m_dir);
        QVERIFY(!backup.isEmpty());
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("first")).ok());
        TestLog sameProcess(m_path);
        const auto copy = log.openBackup(backup);
        QVERIFY(copy.ok() && copy.value);
        const Inside inside = duringARestore(log, *copy.value, [&] {
            return QList<LogStatus>{log.append(kReadings, QStringLiteral("inside")),
                                    sameProcess.append(kReadings, QStringLiteral("inside too")),
                                    log.remove(log.entry(1).value)};
        });
        QVERIFY2(inside.restored.ok(), qPrintable(inside.restored.error));
        QCOMPARE(inside.refused.size(), 3);
        verifyRefusedForTheRestore(inside);
        QCOMPARE(rowsIn(m_path), qint64(100000));
        QVERIFY(log.append(kReadings, QStringLiteral("after")).ok());
    }

    // Nor does a second Restore, Clear Log or Import, from the same log or
    // another of this process: each is refused at once, saying why, and
    // changes nothing. Given up after a while, so that one let through
    // cannot wait for ever for the lock its own program holds.
    void noCommandStartsUnderACommandOfThisProcess_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("Restore") << "restore";
        QTest::newRow("Clear Log") << "clear";
        QTest::newRow("Import") << "import";
    }
    void noCommandStartsUnderACommandOfThisProcess()
    {
        QFETCH(QString, second);
        const QString backup = largeBackup(m_dir);
        QVERIFY(!backup.isEmpty());
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("first")).ok());
        TestLog sameProcess(m_path);
        const auto copy = log.openBackup(backup);
        const auto secondCopy = sameProcess.openBackup(backup);
        QVERIFY(copy.ok() && copy.value && secondCopy.ok() && secondCopy.value);
        const auto start = [&](TestLog &from) -> LogStatus {
            QElapsedTimer waited;
            waited.start();
            const auto giveUp = [&waited] { return waited.elapsed() < 3000; };
            if (second == QLatin1String("restore"))
                return from.restoreFrom(*secondCopy.value, giveUp);
            if (second == QLatin1String("clear"))
                return from.clearUpTo(std::numeric_limits<qint64>::max(), nullptr, giveUp);
            return from.importFrom(*secondCopy.value, giveUp);
        };
        const Inside inside = duringARestore(log, *copy.value, [&] {
            return QList<LogStatus>{start(log), start(sameProcess)};
        });
        QVERIFY2(inside.restored.ok(), qPrintable(inside.restored.error));
        QCOMPARE(inside.refused.size(), 2);
        verifyRefusedForTheRestore(inside);
        QCOMPARE(rowsIn(m_path), qint64(100000));
        verifyCountedHere();
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

private:
    // What `inside` returned when it ran, once, in a moment the restore of
    // `log` from `copy` was well under way (it holds the write lock).
    struct Inside {
        LogStatus restored;
        QList<LogStatus> refused;
        qint64 tookMs = 0;
    };
    static Inside duringARestore(TestLog &log, const tw::LogBackupCopy &copy,
                                 const std::function<QList<LogStatus>()> &inside)
    {
        Inside out;
        bool ran = false;
        QElapsedTimer running;
        running.start();
        out.restored = log.restoreFrom(copy, [&] {
            if (!ran && running.elapsed() > 30) {
                ran = true;
                QElapsedTimer clock;
                clock.start();
                out.refused = inside();
                out.tookMs = clock.elapsed();
            }
            return true;
        });
        qInfo("the restore ran %lld ms", running.elapsed());
        return out;
    }
    static void verifyRefusedForTheRestore(const Inside &inside)
    {
        for (const LogStatus &st : inside.refused)
            QVERIFY2(st.error.contains(QStringLiteral("\n\nTidewell is still restoring the log; please "
                                                      "try again once that has finished.")),
                     qPrintable(st.error.isEmpty() ? QStringLiteral("not refused") : st.error));
        QVERIFY2(inside.tookMs < 1000, qPrintable(QString::number(inside.tookMs)));
    }

    void verifyCountedHere()
    {
        QCOMPARE(rawValue(m_path, "SELECT n FROM entries_count").toLongLong(), rowsIn(m_path));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogSteps)
#include "tst_logsteps.moc"
