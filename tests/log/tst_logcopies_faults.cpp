// The log's copies attacked as real life and a hostile file attack them:
// Back up aimed at the log's own files, working files of killed commands,
// links in the data folder, backups that are not what they claim, restores
// that fail or are stopped, ids at the end of their range, read-only media,
// and the words each of these gives the user. Real files, real processes.
#include "LogFixture.h"

#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tw::LogEntry;
using tw::TestLog;
using namespace tw::test;

namespace {

const tw::LogReadings kReadings{"7.5", "80", "350", "110"};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QList<LogEntry> sampleEntries(int count, const QString &tag = QStringLiteral("entry"))
{
    QList<LogEntry> many;
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i)
        many << LogEntry{0, start.addSecs(qint64(i) * 3600), kReadings,
                         QStringLiteral("%1 %2 after rain").arg(tag).arg(i), true};
    return many;
}

// Every entry as stored, in id order.
QString dumpOf(const QString &path)
{
    return rawValue(path,
                    "SELECT group_concat(row, char(10)) FROM (SELECT quote(id) || ',' || "
                    "quote(tested_at) || ',' || ph || ',' || temp || ',' || calcium || ',' || "
                    "alkalinity || ',' || quote(comment) AS row FROM entries ORDER BY id)")
        .toString();
}

// Names in `dir` a command makes and renames, or removes (".<log>.new-…").
QStringList workingFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".new-"));
}

// A process id no process has now: one that ran and ended.
qint64 endedProcessId()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Adds `count` entries to the log at `path` in one statement, as Append
// would have written them, `tag` in each comment; a minute apart from 2020.
void addEntries(const QString &path, int count, const char *tag)
{
    execRaw(path, {QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
                       "calcium_value, alkalinity_value, comment) SELECT strftime('%Y-%m-%dT%H:%M:%SZ', "
                       "1577865600 + i * 60, 'unixepoch'), '7.5', '80', '350', '110', 7.5, 80, 350, 110, "
                       "'%2 ' || i || ' after rain; added 250 g of sodium bicarbonate' FROM n")
                       .arg(count - 1)
                       .arg(QLatin1String(tag))});
}

// Asked as a progress dialog asks: records the longest the caller was kept
// from its event loop between two askings.
struct Asking {
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    int asked = 0;
    std::function<bool(int)> goOn = [](int) { return true; };
    Asking() { clock.start(); }
    tw::LogKeepGoing keepGoing()
    {
        return [this] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            return goOn(++asked);
        };
    }
    // The gap from the last asking to now (the call's return).
    qint64 finish()
    {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        return longestGap;
    }
};

QStringList beforeRestoreCopies(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("tidewell-log-before-restore-*.sqlite")}, QDir::Files, QDir::Name);
}

} // namespace

class TestLogCopiesFaults : public QObject {
    Q_OBJECT

    QString m_dir;
    QString m_path;
    QString elsewhere() const
    {
        const QString dir = m_dir + QStringLiteral("/elsewhere");
        QDir().mkpath(dir);
        return dir;
    }
    void seed(int count)
    {
        TestLog log(m_path);
        const auto added = log.appendAll(sampleEntries(count));
        QVERIFY2(added.ok(), qPrintable(added.error));
    }
    // A backup another Tidewell made of `count` entries ("<tag> <n> …").
    QString makeBackup(int count, const QString &name, const QString &tag = QStringLiteral("theirs"))
    {
        const QString backup = elsewhere() + QLatin1Char('/') + name;
        TestLog other(elsewhere() + QStringLiteral("/other-") + name);
        [&] {
            QVERIFY(other.appendAll(sampleEntries(count, tag)).ok());
            QVERIFY(other.backupTo(backup).ok());
        }();
        return backup;
    }

private slots:
    void init()
    {
        m_dir = freshDataDir(QTest::currentTestFunction());
        m_path = m_dir + QStringLiteral("/tidewell-log.sqlite");
    }
    void cleanup()
    {
        QFile::setPermissions(elsewhere(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_dir).removeRecursively();
    }

    // Back up never writes over the log, its journals, its working files or
    // the log under another name: it says so, and writes nothing.
    void aBackupNeverLandsOnTheLogsOwnFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("made");   // how the target is put there
        QTest::newRow("the write-ahead journal") << "tidewell-log.sqlite-wal" << "";
        QTest::newRow("the shared-memory index") << "tidewell-log.sqlite-shm" << "";
        QTest::newRow("the rollback journal, not there now") << "tidewell-log.sqlite-journal" << "";
        QTest::newRow("a working file of the log's") << ".tidewell-log.sqlite.new-1-1" << "";
        QTest::newRow("a hard link to the log") << "elsewhere/hard.sqlite" << "hard";
        QTest::newRow("a link to the log") << "elsewhere/soft.sqlite" << "soft";
        QTest::newRow("a link to its journal") << "elsewhere/wal-link" << "soft-wal";
        QTest::newRow("its journal through a linked folder") << "folder-link/tidewell-log.sqlite-wal" << "folder";
    }
    void aBackupNeverLandsOnTheLogsOwnFiles()
    {
        QFETCH(QString, target);
        QFETCH(QString, made);
        seed(30);
        TestLog log(m_path);
        // The log held open by another connection, appending: its -wal and -shm are there.
        QVERIFY(log.append(kReadings, QStringLiteral("held open")).ok());
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("-wal")));
        const QString path = m_dir + QLatin1Char('/') + target;
        if (made == QLatin1String("hard"))
            QVERIFY(::link(QFile::encodeName(m_path).constData(), QFile::encodeName(elsewhere() + "/hard.sqlite").constData()) == 0);
        else if (made == QLatin1String("soft"))
            QVERIFY(makeLink(m_path, elsewhere() + QStringLiteral("/soft.sqlite")));
        else if (made == QLatin1String("soft-wal"))
            QVERIFY(makeLink(m_path + QStringLiteral("-wal"), elsewhere() + QStringLiteral("/wal-link")));
        else if (made == QLatin1String("folder"))
            QVERIFY(makeLink(m_dir, m_dir + QStringLiteral("/folder-link")));
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = fileBytes(path);
        struct stat was {};
        ::stat(QFile::encodeName(path).constData(), &was);
        const QString stored = dumpOf(m_path);

        const auto backedUp = log.backupTo(path, [] { return true; });
        QVERIFY2(!backedUp.ok(), "a backup was written over a file of the log's own");
        QVERIFY2(backedUp.error.contains(QStringLiteral("is the log's own")), qPrintable(backedUp.error));
        QVERIFY2(backedUp.error.contains(QDir::toNativeSeparators(path)), qPrintable(backedUp.error));
        QCOMPARE(QFileInfo::exists(path), existed);
        struct stat now {};
        ::stat(QFile::encodeName(path).constData(), &now);
        QCOMPARE(now.st_ino, was.st_ino);
        // The index changes as SQLite reads; every other file stays as it was.
        if (!path.endsWith(QLatin1String("-shm")))
            QCOMPARE(fileBytes(path), before);
        QVERIFY(workingFiles(QFileInfo(path).absolutePath()).isEmpty());
        // Another Tidewell goes on writing the log, and nothing is lost.
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("after")).ok());
        QVERIFY(log.append(kReadings, QStringLiteral("after, here")).ok());
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QVERIFY(dumpOf(m_path).startsWith(stored));
        QCOMPARE(TestLog(m_path).count().value, 33);
    }

    // What killed commands left under a working name is removed by the next
    // command: beside the log (also in the old, doubled form) and in a
    // backup's folder.
    void workingFilesOfKilledCommandsGo()
    {
        seed(20);
        const QString backup = elsewhere() + QStringLiteral("/b.sqlite");
        QVERIFY(TestLog(m_path).backupTo(backup).ok());
        const qint64 gone = endedProcessId();
        const QStringList besideTheLog{
            QStringLiteral("..tidewell-log.sqlite.new-%1-1.new-%1-2").arg(gone),
            QStringLiteral("..tidewell-log.sqlite.new-%1-1.new-%1-2-journal").arg(gone),
            QStringLiteral(".tidewell-log.sqlite.new-%1-3").arg(gone)};
        for (const QString &name : besideTheLog)
            writeBytes(m_dir + QLatin1Char('/') + name, "half made");
        const QStringList inTheBackupsFolder{QStringLiteral(".b.sqlite.new-%1-4").arg(gone),
                                             QStringLiteral(".tidewell-log.sqlite.new-%1-5").arg(gone)};
        for (const QString &name : inTheBackupsFolder)
            writeBytes(elsewhere() + QLatin1Char('/') + name, "half made");
        // One of a process still running stays.
        const QString running = QStringLiteral(".tidewell-log.sqlite.new-%1-6").arg(QCoreApplication::applicationPid());
        writeBytes(elsewhere() + QLatin1Char('/') + running, "in the making");

        TestLog log(m_path);
        QVERIFY(log.backupTo(elsewhere() + QStringLiteral("/c.sqlite")).ok());
        QCOMPARE(workingFiles(elsewhere()), (QStringList{inTheBackupsFolder[0], running}));
        // An earlier Tidewell named it after the backup: gone with the next backup of that name.
        QVERIFY(log.backupTo(backup).ok());
        QCOMPARE(workingFiles(elsewhere()), QStringList{running});
        const auto opened = log.openBackup(backup);
        QVERIFY2(opened.ok() && opened.value, qPrintable(opened.error));
        QVERIFY(log.restoreFrom(*opened.value).ok());
        QCOMPARE(workingFiles(m_dir).filter(QStringLiteral("-%1-").arg(gone)), QStringList());
    }

    // Backups killed at any moment (SIGKILL) while two other Tidewells
    // append: no confirmed entry is lost, every backup in place is one whole
    // moment of the log, and the next backup to that folder leaves no
    // working file behind.
    void killedBackupsLeaveNothingBehind()
    {
        seed(3000);
        const QString target = elsewhere() + QStringLiteral("/pool.sqlite");
        QProcess appenders[2];
        for (int p = 0; p < 2; ++p)
            startProbe(appenders[p], {"append-loop", m_path, QStringLiteral("P%1").arg(p)});
        int made = 0;
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            startProbe(child, {"backup-loop", m_path, target});
            // Killed at any moment of a later backup, once one is in place.
            child.waitForReadyRead(20000);
            QTest::qWait(random->bounded(0, 120));
            child.kill();
            child.waitForFinished(10000);
            made += int(child.readAllStandardOutput().count("OK backup"));
            if (QFileInfo::exists(target)) {
                QCOMPARE(integrityCheck(target), QStringLiteral("ok"));
                QCOMPARE(rawValue(target, "SELECT n FROM entries_count").toInt(),
                         rawValue(target, "SELECT count(*) FROM entries").toInt());
                QVERIFY(rawValue(target, "SELECT count(*) FROM entries").toInt() >= 3000);
            }
        }
        QStringList confirmed;
        for (QProcess &p : appenders) {
            p.kill();
            p.waitForFinished(10000);
            for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
                if (line.startsWith("OK ") && line.count(' ') == 2)
                    confirmed << QString::fromUtf8(line.split(' ')[2]);
        }
        QVERIFY2(made >= 12, "too few backups to prove anything");
        QVERIFY2(confirmed.size() > 20, "too few entries appended to prove anything");
        const QString stored = dumpOf(m_path);
        for (const QString &comment : confirmed)
            QVERIFY2(stored.contains(QLatin1Char('\'') + comment + QLatin1Char('\'')), qPrintable(comment + " was lost"));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QVERIFY(TestLog(m_path).backupTo(target).ok());
        QCOMPARE(workingFiles(elsewhere()), QStringList());
        QCOMPARE(logFiles(target), QStringList{target});
    }

    // Links in the data folder are never followed: the log is not made, read
    // or written through one, and the user is told what is in the way, where.
    void linksInTheDataFolderAreNotFollowed_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("a link to nowhere at the log's place") << "" << true;
        QTest::newRow("a link to a file at the log's place") << "" << false;
        QTest::newRow("a link at its write-ahead journal") << "-wal" << true;
        QTest::newRow("a link to a file at its rollback journal") << "-journal" << false;
    }
    void linksInTheDataFolderAreNotFollowed()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, dangling);
        if (!suffix.isEmpty())
            seed(5);
        const QString aim = elsewhere() + QStringLiteral("/aimed-at");
        if (!dangling)
            writeBytes(aim, "someone else's file");
        const QByteArray aimed = fileBytes(aim);
        const QString link = m_path + suffix;
        QVERIFY(makeLink(aim, link));

        TestLog log(m_path);
        const auto added = log.append(kReadings, QStringLiteral("through a link?"));
        QVERIFY2(!added.ok(), "the log was written through a link");
        QVERIFY2(added.error.contains(QStringLiteral("link")), qPrintable(added.error));
        QVERIFY2(added.error.contains(QDir::toNativeSeparators(link)), qPrintable(added.error));
        QVERIFY2(added.error.contains(QDir::toNativeSeparators(aim)), qPrintable(added.error));
        QVERIFY2(!added.error.contains(QStringLiteral("cannot be written")), qPrintable(added.error));
        QCOMPARE(QFileInfo::exists(aim), !dangling);
        QCOMPARE(fileBytes(aim), aimed);
        QVERIFY(isLink(link));
        QVERIFY(!log.openForReading().ok());
        // Once the link is gone the log works as before.
        QVERIFY(QFile::remove(link));
        const auto again = log.append(kReadings, QStringLiteral("link gone"));
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(log.count().value, suffix.isEmpty() ? 1 : 6);
    }

    // Names already taken beside the log, even by a link to nowhere, are
    // passed over for the dated copies, before and while they are made.
    void copiesTakeAFreeName()
    {
        seed(40);
        TestLog log(m_path);
        const QString first = log.safetyCopyPath(tw::kBeforeClear);
        QVERIFY(makeLink(m_dir + QStringLiteral("/nowhere"), first));
        const QString path = log.safetyCopyPath(tw::kBeforeClear);
        QVERIFY2(path != first, qPrintable(path));
        // Taken after the name was chosen, as another Tidewell may.
        QVERIFY(makeLink(m_dir + QStringLiteral("/nowhere"), path));
        tw::LogSafetyCopy copy(m_path, path);
        copy.start();
        const auto cleared = log.clearUpTo(log.tally().value.newestId, &copy);
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(log.count().value, 0);
        QVERIFY(isLink(first) && isLink(path));
        QVERIFY(copy.path() != path && copy.path() != first);
        QVERIFY2(cleared.notice.contains(QDir::toNativeSeparators(copy.path())), qPrintable(cleared.notice));
        QCOMPARE(rawValue(copy.path(), "SELECT count(*) FROM entries").toInt(), 40);
    }

    // A file is a Tidewell log only if its entries are a plain table with
    // Tidewell's columns and it holds no view or trigger but the counter's;
    // any other is refused before anything is asked, the log untouched.
    void foreignPiecesMakeAFileNoLog_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("told");
        const QString columns = QStringLiteral(
            "i AS id, '2024-01-01T00:00:00Z' AS tested_at, '7.5' AS ph, '80' AS temp, '350' AS calcium, "
            "'110' AS alkalinity, 7.5 AS ph_value, 80.0 AS temp_value, 350.0 AS calcium_value, "
            "110.0 AS alkalinity_value, 'view' AS comment");
        QTest::newRow("its entries a view of three million")
            << QStringList{"DROP TABLE entries",
                           "CREATE VIEW entries AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3000000) SELECT " + columns + " FROM n"}
            << "another program";
        QTest::newRow("a view beside the entries")
            << QStringList{"CREATE VIEW recent AS SELECT * FROM entries"} << "a view, recent";
        QTest::newRow("a trigger of another program")
            << QStringList{"CREATE TABLE audit (n)",
                           "CREATE TRIGGER noted AFTER INSERT ON entries BEGIN INSERT INTO audit VALUES (1); END"}
            << "a trigger, noted";
        QTest::newRow("the counter's trigger changed")
            << QStringList{"DROP TRIGGER entries_counted_in",
                           "CREATE TRIGGER entries_counted_in AFTER INSERT ON entries BEGIN UPDATE entries_count "
                           "SET n = n + 2; END"}
            << "a trigger, entries_counted_in";
        QTest::newRow("its entries a virtual table")
            << QStringList{"DROP TABLE entries",
                           "CREATE VIRTUAL TABLE entries USING fts5(id, tested_at, ph, temp, calcium, alkalinity, "
                           "ph_value, temp_value, calcium_value, alkalinity_value, comment)"}
            << "not a Tidewell log";
        QTest::newRow("a reading the file works out")
            << QStringList{"DROP TABLE entries",
                           "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, tested_at TEXT, ph TEXT, "
                           "temp TEXT, calcium TEXT, alkalinity TEXT, ph_value REAL GENERATED ALWAYS AS "
                           "(length(printf('%.*c', 100000000, 'x'))) VIRTUAL, temp_value REAL, calcium_value REAL, "
                           "alkalinity_value REAL, comment TEXT)",
                           "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, temp_value, "
                           "calcium_value, alkalinity_value, comment) VALUES ('2024-01-01T00:00:00Z', '7.5', '80', "
                           "'350', '110', 80, 350, 110, 'x')"}
            << "worked out by the file";
    }
    void foreignPiecesMakeAFileNoLog()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, told);
        const QString backup = makeBackup(5, QStringLiteral("backup.sqlite"));
        execRaw(backup, change);
        seed(3);
        const QString before = dumpOf(m_path);
        TestLog log(m_path);
        QElapsedTimer took;
        took.start();
        const auto opened = log.openBackup(backup, [] { return true; });
        QVERIFY2(!opened.ok(), qPrintable(QStringLiteral("taken as a log of %1 entries")
                                              .arg(opened.value ? opened.value->entries() : -1)));
        QVERIFY2(opened.error.contains(told), qPrintable(opened.error));
        QVERIFY2(opened.error.contains(QStringLiteral("The test log was not changed.")), qPrintable(opened.error));
        QVERIFY2(took.elapsed() < 5000, "the file's own pieces ran");
        QCOMPARE(dumpOf(m_path), before);
        QCOMPARE(workingFiles(m_dir), QStringList());
    }

    // A view of entries without end: refused at once, never counted (in a
    // second process, so that a frozen one cannot hold the suite).
    void anEndlessViewIsRefusedAtOnce()
    {
        const QString backup = makeBackup(2, QStringLiteral("endless.sqlite"), QStringLiteral("entry"));
        execRaw(backup, {"DROP TABLE entries",
                         "CREATE VIEW entries AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                         "SELECT i AS id, '2024-01-01T00:00:00Z' AS tested_at, '7.5' AS ph, '80' AS temp, '350' AS "
                         "calcium, '110' AS alkalinity, 7.5 AS ph_value, 80.0 AS temp_value, 350.0 AS "
                         "calcium_value, 110.0 AS alkalinity_value, '' AS comment FROM n"});
        QProcess child;
        startProbe(child, {"open-backup", m_path, backup});
        const bool ended = child.waitForFinished(20000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "judging the file never ended");
        const QByteArray said = child.readAllStandardOutput();
        QVERIFY2(said.startsWith("REFUSED"), said.constData());
    }

    // Judging a large backup, and restoring one while another Tidewell holds
    // a read of the log, never keep the caller (the window) from its events
    // for more than a moment.
    void judgingNeverHoldsTheCaller()
    {
        const QString backup = elsewhere() + QStringLiteral("/large.sqlite");
        {
            TestLog other(elsewhere() + QStringLiteral("/other.sqlite"));
            QVERIFY(other.append(kReadings, QStringLiteral("first")).ok());
            addEntries(other.filePath(), 600000, "large");
            QVERIFY(other.backupTo(backup).ok());
        }
        TestLog log(m_path);
        Asking opening;
        const auto opened = log.openBackup(backup, opening.keepGoing());
        QVERIFY2(opened.ok() && opened.value, qPrintable(opened.error));
        QCOMPARE(opened.value->entries(), 600001);
        QVERIFY2(opening.finish() < 250, qPrintable(QStringLiteral("judging held the caller %1 ms").arg(opening.longestGap)));
        // Stopped half way through, as long as the first took on this
        // machine: at once, and nothing left behind.
        Asking stopping;
        const int halfWay = std::max(1, opening.asked / 2);
        stopping.goOn = [halfWay](int asked) { return asked < halfWay; };
        const auto stopped = log.openBackup(backup, stopping.keepGoing());
        QVERIFY2(stopped.ok() && !stopped.value, qPrintable(stopped.error));
        QVERIFY2(stopping.finish() < 1000, qPrintable(QStringLiteral("went on %1 ms after Cancel").arg(stopping.longestGap)));
        QCOMPARE(workingFiles(m_dir), QStringList{QFileInfo(opened.value->copy()).fileName()});
    }
    void aRestoreNeverHoldsTheCallerWhileAnotherReads()
    {
        seed(2000);
        TestLog log(m_path);
        const QString small = makeBackup(10, QStringLiteral("small.sqlite"), QStringLiteral("small"));
        const auto copy = log.openBackup(small);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        QProcess reader;
        startProbe(reader, {"hold-read", m_path, "6000"});
        QVERIFY(reader.waitForReadyRead(5000));
        Asking restoring;
        const auto restored = log.restoreFrom(*copy.value, restoring.keepGoing());
        const qint64 held = restoring.finish();
        QVERIFY2(restored.ok() && !restored.value.stopped, qPrintable(restored.error));
        QCOMPARE(log.count().value, 10);
        QVERIFY2(held < 250, qPrintable(QStringLiteral("the restore held the caller %1 ms").arg(held)));
        // Folding the restore's journal back, after it, while the reader
        // still reads: no writer is kept waiting for it.
        TestLog::Options quick;
        quick.busyTimeoutMs = 300;
        TestLog other(m_path, quick);
        for (int i = 0; i < 8; ++i) {
            const auto added = other.append(kReadings, QStringLiteral("meanwhile %1").arg(i));
            QVERIFY2(added.ok(), qPrintable(added.error));
            QTest::qWait(150);
        }
        reader.waitForFinished(10000);
    }

    // The entries of a backup meet Append's rules, and the refusal names
    // the first that does not.
    void entriesAreJudgedAsAppendJudgesThem_data()
    {
        QTest::addColumn<QString>("set");   // on entry 3
        QTest::addColumn<QString>("told");  // empty: the backup is taken
        const QString soon = QDateTime::currentDateTimeUtc().addSecs(4 * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        QTest::newRow("a pH that is a word") << "ph = 'banana'" << "its pH reading \"banana\" is not a number";
        QTest::newRow("an empty CH") << "calcium = ''" << "its CH reading is empty";
        QTest::newRow("an endless TA") << "alkalinity = '1e999', alkalinity_value = 9e999"
                                       << "its TA reading \"1e999\" is not a number";
        QTest::newRow("a pH off the scale") << "ph = '74', ph_value = 74" << "outside the pH scale of 0 to 14";
        QTest::newRow("a number kept that is not the reading's") << "ph_value = 9" << "is not the reading's own";
        QTest::newRow("a time in another form") << "tested_at = '2024-06-01 09:15:00'"
                                                << "not in the form Tidewell keeps times";
        QTest::newRow("a time in the year 9999") << "tested_at = '9999-01-01T00:00:00Z'" << "later than now";
        QTest::newRow("a comment too long") << "comment = printf('%.*c', 10001, 'x')"
                                            << "its comment is 10001 characters long";
        QTest::newRow("a comment as long as a comment may be") << "comment = printf('%.*c', 10000, 'x')" << "";
        QTest::newRow("a time four minutes ahead") << "tested_at = '" + soon + "'" << "";
    }
    void entriesAreJudgedAsAppendJudgesThem()
    {
        QFETCH(QString, set);
        QFETCH(QString, told);
        const QString backup = makeBackup(5, QStringLiteral("backup.sqlite"));
        execRaw(backup, {QStringLiteral("UPDATE entries SET %1 WHERE id = 3").arg(set)});
        seed(2);
        const QString before = dumpOf(m_path);
        TestLog log(m_path);
        const auto opened = log.openBackup(backup, [] { return true; });
        if (told.isEmpty()) {
            QVERIFY2(opened.ok() && opened.value, qPrintable(opened.error));
            QCOMPARE(opened.value->entries(), 5);
            return;
        }
        QVERIFY2(!opened.ok(), "taken as it is");
        QVERIFY2(opened.error.contains(told), qPrintable(opened.error));
        QVERIFY2(opened.error.contains(QStringLiteral("the entry numbered 3")), qPrintable(opened.error));
        QVERIFY2(opened.error.contains(QStringLiteral("1 of its entries is not as Tidewell writes them")),
                 qPrintable(opened.error));
        QVERIFY2(!opened.error.contains(QStringLiteral("..")), qPrintable(opened.error));
        QCOMPARE(dumpOf(m_path), before);
    }

    // A plain copy of the live log (its header says write-ahead), alone or
    // with its journal, on a disk no one may write: restored and imported.
    void aCopyOfTheLiveLogOnReadOnlyMedia_data()
    {
        QTest::addColumn<bool>("withJournal");
        QTest::newRow("the file alone") << false;
        QTest::newRow("with its write-ahead journal") << true;
    }
    void aCopyOfTheLiveLogOnReadOnlyMedia()
    {
        QFETCH(bool, withJournal);
        const QString media = elsewhere() + QStringLiteral("/media");
        QDir().mkpath(media);
        const QString source = elsewhere() + QStringLiteral("/their-log.sqlite");
        {
            TestLog other(source);
            QVERIFY(other.appendAll(sampleEntries(12, QStringLiteral("theirs"))).ok());
            if (withJournal) {
                // Copied while the log is open: entries in its journal alone.
                QVERIFY(other.append(kReadings, QStringLiteral("in the journal")).ok());
                QVERIFY(QFile::copy(source, media + QStringLiteral("/copy.sqlite")));
                QVERIFY(QFile::copy(source + QStringLiteral("-wal"), media + QStringLiteral("/copy.sqlite-wal")));
            }
        }
        if (!withJournal)
            QVERIFY(QFile::copy(source, media + QStringLiteral("/copy.sqlite")));
        const QString copy = media + QStringLiteral("/copy.sqlite");
        QCOMPARE(fileBytes(copy).mid(18, 2), QByteArray("\x02\x02", 2));
        const int entries = withJournal ? 13 : 12;
        QVERIFY(QFile::setPermissions(media, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray bytes = fileBytes(copy);
        seed(4);
        {
            ObeyFilePermissions obey;
            TestLog log(m_path);
            const auto opened = log.openBackup(copy, [] { return true; });
            QVERIFY2(opened.ok() && opened.value, qPrintable(opened.error));
            QCOMPARE(opened.value->entries(), entries);
            const auto imported = log.importFrom(*opened.value, [] { return true; });
            QVERIFY2(imported.ok(), qPrintable(imported.error));
            QCOMPARE(imported.value.added, entries);
            const auto restored = log.restoreFrom(*opened.value, [] { return true; });
            QVERIFY2(restored.ok(), qPrintable(restored.error));
            QCOMPARE(log.count().value, entries);
        }
        QFile::setPermissions(media, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(fileBytes(copy), bytes);
        QCOMPARE(QDir(media).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("-shm")), QStringList());
    }

    // Each failure says what happened to which file, in the log's words: a
    // missing or read-only folder, a disk that stops the copy, a backup that
    // cannot be read once it is opened (never the log blamed).
    void wordsSayWhatHappenedToWhichFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("a folder that does not exist") << "missing" << "does not exist";
        QTest::newRow("a folder no one may write") << "read-only" << "Nothing can be written in the folder";
        QTest::newRow("a disk that stops the backup") << "full" << "it may be full";
        QTest::newRow("a disk that stops the copy of a backup") << "full-open" << "it may be full";
        QTest::newRow("a backup unreadable when it is imported") << "import" << "could not be read";
        QTest::newRow("a backup unreadable when it is restored") << "restore" << "could not be read";
    }
    void wordsSayWhatHappenedToWhichFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        seed(3000);
        TestLog log(m_path);
        QString folder = elsewhere();
        QString error;
        if (kind == QLatin1String("missing") || kind == QLatin1String("read-only") || kind == QLatin1String("full")) {
            if (kind == QLatin1String("missing"))
                folder += QStringLiteral("/not made");
            const QString target = folder + QStringLiteral("/b.sqlite");
            if (kind == QLatin1String("read-only"))
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            {
                ObeyFilePermissions obey;
                if (kind == QLatin1String("full")) {
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit tight = old;
                    tight.rlim_cur = rlim_t(QFileInfo(m_path).size() / 2);
                    setrlimit(RLIMIT_FSIZE, &tight);
                }
                error = log.backupTo(target, [] { return true; }).error;
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, SIG_DFL);
            }
            QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
            if (kind != QLatin1String("full"))
                QVERIFY2(error.contains(QDir::toNativeSeparators(folder)), qPrintable(error));
        } else {
            const QString backup = elsewhere() + QStringLiteral("/b.sqlite");
            {
                TestLog other(elsewhere() + QStringLiteral("/other.sqlite"));
                QVERIFY(other.appendAll(sampleEntries(3000, QStringLiteral("theirs"))).ok());
                QVERIFY(other.backupTo(backup).ok());
            }
            if (kind == QLatin1String("full-open")) {
                rlimit old{};
                getrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit tight = old;
                tight.rlim_cur = rlim_t(QFileInfo(backup).size() / 2);
                setrlimit(RLIMIT_FSIZE, &tight);
                error = log.openBackup(backup, [] { return true; }).error;
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, SIG_DFL);
                QVERIFY2(error.contains(QDir::toNativeSeparators(backup)), qPrintable(error));
            } else {
                const auto opened = log.openBackup(backup);
                QVERIFY2(opened.ok() && opened.value, qPrintable(opened.error));
                writeBytes(opened.value->copy(), QByteArray(8192, 'x'));
                error = kind == QLatin1String("import") ? log.importFrom(*opened.value, [] { return true; }).error
                                                        : log.restoreFrom(*opened.value, [] { return true; }).error;
                QVERIFY2(error.contains(QDir::toNativeSeparators(backup)), qPrintable(error));
                QVERIFY2(!error.contains(QStringLiteral("set aside")), qPrintable(error));
                QVERIFY2(!error.contains(QStringLiteral("log file is damaged")), qPrintable(error));
                // The log was never at fault: it takes the next entry without a word.
                const auto added = log.append(kReadings, QStringLiteral("after"));
                QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
                QCOMPARE(log.count().value, 3001);
            }
        }
        QVERIFY2(error.contains(told), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("..")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("unable to open")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral(".new-")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("File exists")), qPrintable(error));
        QCOMPARE(workingFiles(folder), QStringList());
        QCOMPARE(workingFiles(m_dir), QStringList());
    }

    // A restore keeps the log as it was only once it has committed: stopped
    // or failed ones leave no copy, and never push out the one kept by an
    // earlier restore.
    void onlyARestoreThatHappenedKeepsItsCopy()
    {
        seed(50);
        const QString backup = makeBackup(30, QStringLiteral("b.sqlite"));
        const QString original = dumpOf(m_path);
        TestLog::Options quick;
        quick.busyTimeoutMs = 300;
        TestLog log(m_path, quick);
        const auto copy = log.openBackup(backup);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        const auto first = log.restoreFrom(*copy.value, [] { return true; });
        QVERIFY2(first.ok() && !first.value.stopped, qPrintable(first.error));
        const QStringList kept = beforeRestoreCopies(m_dir);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(dumpOf(m_dir + QLatin1Char('/') + kept[0]), original);
        const QString restored = dumpOf(m_path);

        // A backup whose copy is spoilt once it was opened: its restores fail.
        const auto spoilt = log.openBackup(backup);
        QVERIFY2(spoilt.ok() && spoilt.value, qPrintable(spoilt.error));
        writeBytes(spoilt.value->copy(), QByteArray(8192, 'x'));
        for (int round = 0; round < 6; ++round) {
            QTest::qWait(1100);   // a dated copy of its own second
            // Stopped as the copy begins.
            const auto stopped = log.restoreFrom(*copy.value, [] { return false; });
            QVERIFY2(stopped.ok() && stopped.value.stopped, qPrintable(stopped.error));
            const auto failed = log.restoreFrom(*spoilt.value, [] { return true; });
            QVERIFY(!failed.ok());
        }
        QCOMPARE(beforeRestoreCopies(m_dir), kept);
        QCOMPARE(dumpOf(m_dir + QLatin1Char('/') + kept[0]), original);
        QCOMPARE(dumpOf(m_path), restored);
        QCOMPARE(workingFiles(m_dir).size(), 2);   // the two copies opened, and nothing else
    }

    // Cancel while the log as it is is being kept stops the restore at once.
    void aRestoreStopsAtOnceWhileItKeepsTheLog()
    {
        seed(1);
        addEntries(m_path, 400000, "kept");
        const QString backup = makeBackup(10, QStringLiteral("b.sqlite"));
        TestLog log(m_path);
        const auto copy = log.openBackup(backup);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        QElapsedTimer clock;
        clock.start();
        qint64 stoppedAt = -1;
        const auto stopped = log.restoreFrom(*copy.value, [&] {
            if (clock.elapsed() < 15)
                return true;
            if (stoppedAt < 0)
                stoppedAt = clock.elapsed();
            return false;
        });
        const qint64 after = clock.elapsed() - stoppedAt;
        QVERIFY2(stopped.ok() && stopped.value.stopped, qPrintable(stopped.error));
        QVERIFY2(after < 300, qPrintable(QStringLiteral("went on %1 ms after Cancel").arg(after)));
        QCOMPARE(beforeRestoreCopies(m_dir), QStringList());
        QCOMPARE(log.count().value, 400001);
    }

    // Entries numbered up to the last number there is: a restore numbers
    // them afresh, and the log goes on taking entries.
    void entriesAtTheEndOfTheNumbersAreNumberedAfresh_data()
    {
        QTest::addColumn<QString>("set");
        QTest::newRow("the highest number on an entry") << "UPDATE entries SET id = 9223372036854775807 WHERE id = 2";
        QTest::newRow("the highest number given out") << "UPDATE sqlite_sequence SET seq = 9223372036854775807";
    }
    void entriesAtTheEndOfTheNumbersAreNumberedAfresh()
    {
        QFETCH(QString, set);
        const QString backup = makeBackup(3, QStringLiteral("b.sqlite"));
        execRaw(backup, {set});
        seed(5);
        TestLog log(m_path);
        const auto copy = log.openBackup(backup, [] { return true; });
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        const auto restored = log.restoreFrom(*copy.value, [] { return true; });
        QVERIFY2(restored.ok(), qPrintable(restored.error));
        // In the backup's order of numbers, the highest last.
        const QString order = set.contains(QLatin1String("id =")) ? QStringLiteral("theirs 0 after rain|theirs 2 after rain|theirs 1 after rain")
                                                                 : QStringLiteral("theirs 0 after rain|theirs 1 after rain|theirs 2 after rain");
        QCOMPARE(rawValue(m_path, "SELECT group_concat(comment, '|') FROM (SELECT comment FROM entries ORDER BY id)").toString(),
                 order);
        const auto added = log.append(kReadings, QStringLiteral("after the restore"));
        QVERIFY2(added.ok(), qPrintable(added.error));
        QVERIFY(added.value < (qint64(1) << 62));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // A log with no number left for an entry says so, and blames no disk.
    void aLogOutOfNumbersBlamesNoDisk()
    {
        seed(2);
        execRaw(m_path, {"INSERT INTO entries (id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
                         "calcium_value, alkalinity_value, comment) VALUES (9223372036854775807, "
                         "'2024-01-01T00:00:00Z', '7.5', '80', '350', '110', 7.5, 80, 350, 110, 'last')"});
        const auto added = TestLog(m_path).append(kReadings, QStringLiteral("one more"));
        QVERIFY(!added.ok());
        QVERIFY2(!added.error.contains(QStringLiteral("disk")), qPrintable(added.error));
        QVERIFY2(added.error.contains(QStringLiteral("number")), qPrintable(added.error));
        QVERIFY2(added.error.contains(QStringLiteral("Restore from backup")), qPrintable(added.error));
    }

    // A backup whose index holds other keys than its entries (its text says
    // one thing, its pages another: SQLite's quick check cannot tell) comes
    // in with its indexes made again: the log is whole afterwards.
    void anIndexThatLiesIsMadeAgain()
    {
        const QString backup = makeBackup(200, QStringLiteral("lying.sqlite"));
        execRaw(backup, {"DROP INDEX entries_by_ph", "CREATE INDEX entries_by_ph ON entries(temp_value)",
                         "PRAGMA writable_schema = ON",
                         "UPDATE sqlite_master SET sql = 'CREATE INDEX entries_by_ph ON entries(ph_value)' "
                         "WHERE name = 'entries_by_ph'"});
        execRaw(backup, {"UPDATE entries SET ph = CAST(6.5 + (id % 7) / 10.0 AS TEXT), ph_value = 6.5 + (id % 7) / 10.0"});
        QVERIFY(integrityCheck(backup) != QStringLiteral("ok"));
        seed(10);
        TestLog log(m_path);
        const auto copy = log.openBackup(backup, [] { return true; });
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        const auto restored = log.restoreFrom(*copy.value, [] { return true; });
        QVERIFY2(restored.ok() && !restored.value.stopped, qPrintable(restored.error));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(log.count().value, 200);
        const auto byPh = log.page({tw::LogColumn::Ph, Qt::AscendingOrder}, std::nullopt, 300);
        QCOMPARE(byPh.value.entries.size(), 200);
        QCOMPARE(beforeRestoreCopies(m_dir).size(), 1);
    }

    // A log whose copy would not be sound is refused before the chosen file
    // is touched: the backup there stays as it was.
    void anUnsoundCopyReplacesNothing()
    {
        seed(10);
        const QString target = elsewhere() + QStringLiteral("/good.sqlite");
        QVERIFY(TestLog(m_path).backupTo(target).ok());
        const QByteArray good = fileBytes(target);
        execRaw(m_path, {"UPDATE entries SET tested_at = '' WHERE id = 4"});
        const auto backedUp = TestLog(m_path).backupTo(target);
        QVERIFY(!backedUp.ok());
        QCOMPARE(fileBytes(target), good);
        QVERIFY2(backedUp.error.contains(QStringLiteral("not sound")), qPrintable(backedUp.error));
        QVERIFY2(backedUp.error.contains(QStringLiteral("was not changed")), qPrintable(backedUp.error));
        QCOMPARE(workingFiles(elsewhere()), QStringList());
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestLogCopiesFaults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logcopies_faults.moc"
