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

    // Backups killed at any moment (SIGKILL): the next backup to that folder
    // leaves no working file behind; every backup in place is whole.
    void killedBackupsLeaveNothingBehind()
    {
        seed(3000);
        const QString target = elsewhere() + QStringLiteral("/pool.sqlite");
        int made = 0;
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            startProbe(child, {"backup-loop", m_path, target});
            QTest::qWait(random->bounded(40, 300));
            child.kill();
            child.waitForFinished(10000);
            made += int(child.readAllStandardOutput().count("OK backup"));
            if (QFileInfo::exists(target)) {
                QCOMPARE(integrityCheck(target), QStringLiteral("ok"));
                QCOMPARE(rawValue(target, "SELECT count(*) FROM entries").toInt(), 3000);
            }
        }
        QVERIFY2(made > 12, "too few backups to prove anything");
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
