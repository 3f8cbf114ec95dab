// A log file that is not as Tidewell left it: damaged, foreign, empty, a
// hot journal, read-only, of a newer Tidewell, a folder in its place, a
// full disk. No entry is lost or garbled, a damaged file is set aside
// untouched, and every refusal says why and where.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using tw::LogColumn;
using tw::LogEntry;
using tw::TestLog;
using namespace tw::test;

namespace {

// A Tidewell log in the rollback-journal mode, left as a crash in the middle
// of a write leaves it: the file part-written, the journal beside it hot.
void leaveHotJournal(const QString &path, int entries)
{
    const QString scratch = path + QStringLiteral(".scratch");
    {
        TestLog log(scratch);
        QList<LogEntry> many;
        for (int i = 0; i < entries; ++i)
            many << LogEntry{0, QDateTime::currentDateTimeUtc(), kReadings,
                             QStringLiteral("kept %1 ").arg(i) + QString(300, QLatin1Char('k')), true};
        QVERIFY(log.appendAll(many).ok());
    }
    execRaw(scratch, {"PRAGMA journal_mode = DELETE"});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "hot");
        db.setDatabaseName(scratch);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // A tiny cache spills the changed pages into the file before commit.
        QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 2")));
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY(q.exec(QStringLiteral("UPDATE entries SET comment = 'lost' || hex(randomblob(200))")));
        QVERIFY(QFileInfo(scratch + QStringLiteral("-journal")).size() > 0);
        QVERIFY(QFile::copy(scratch, path));
        QVERIFY(QFile::copy(scratch + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hot"));
    for (const QString &f : logFiles(scratch))
        QFile::remove(f);
}

} // namespace

class TestLogDamage : public LogFileTest {
    Q_OBJECT

private slots:
    // Root ignores permission bits, so the folder is made impossible: its
    // parent is a regular file.
    void refusesWhenTheFolderCannotBeMade()
    {
        writeBytes(m_dir + QStringLiteral("/plain-file"), "not a folder");
        const QString path = m_dir + QStringLiteral("/plain-file/Tidewell/tidewell-log.sqlite");
        TestLog log(path);
        const auto added = log.append(kReadings, QStringLiteral("x"));
        QVERIFY(!added.ok());
        QVERIFY2(added.error.startsWith(QStringLiteral("The test was not added to the log.")),
                 qPrintable(added.error));
        QVERIFY2(added.error.contains(QStringLiteral("cannot be created")), qPrintable(added.error));
        QVERIFY(added.error.contains(path));
        QCOMPARE(fileBytes(m_dir + QStringLiteral("/plain-file")), QByteArray("not a folder"));
        // Reading an absent log is no fault.
        QVERIFY(log.count().ok());
    }

    void damagedFileIsMovedAsideUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");   // empty: built in the test
        QTest::addColumn<QString>("kind");
        QByteArray text;
        for (int i = 0; i < 100; ++i)
            text += "This is not a database, only a letter to the pool man.\n";
        QTest::newRow("text") << text << QString();
        QTest::newRow("tiny") << QByteArray("junk") << QString();
        QByteArray header("SQLite format 3", 16);
        for (int i = 0; i < 8192; ++i)
            header += char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("header then noise") << header << QString();
        QTest::newRow("damaged page") << QByteArray() << QStringLiteral("damaged page");
        QTest::newRow("another program's database") << QByteArray() << QStringLiteral("foreign");
        QTest::newRow("entries table incomplete") << QByteArray() << QStringLiteral("incomplete");
        // Only a file with our tables is a log of a newer Tidewell.
        QTest::newRow("another program's, higher user_version") << QByteArray() << QStringLiteral("foreign newer");
        QTest::newRow("negative user_version") << QByteArray() << QStringLiteral("negative");
    }

    void damagedFileIsMovedAsideUntouched()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        if (kind == QLatin1String("damaged page")) {
            {
                TestLog log(m_path);
                QList<LogEntry> many;
                for (int i = 0; i < 300; ++i)
                    many << LogEntry{0, QDateTime::currentDateTimeUtc(), kReadings,
                                     QString(400, QLatin1Char('x')), true};
                QVERIFY(log.appendAll(many).ok());
            }
            QByteArray bytes = fileBytes(m_path);
            QVERIFY(bytes.size() > 8 * 4096);
            // The b-tree header of a page in the middle of the table.
            bytes.replace(5 * 4096, 12, QByteArray(12, '\xff'));
            content = bytes;
        } else if (!kind.isEmpty()) {
            const QMap<QString, QStringList> statements{
                {"foreign", {"CREATE TABLE recipes (name TEXT)"}},
                {"incomplete", {"CREATE TABLE entries (id INTEGER PRIMARY KEY)", "PRAGMA user_version = 1"}},
                {"foreign newer", {"CREATE TABLE recipes (name TEXT)", "PRAGMA user_version = 70"}},
            };
            if (kind == QLatin1String("negative")) {
                QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("old")).ok());
                execRaw(m_path, {"PRAGMA user_version = -1"});
            } else {
                execRaw(m_path, statements.value(kind));
            }
            content = fileBytes(m_path);
        }
        writeBytes(m_path, content);

        TestLog log(m_path);
        const auto added = log.append(kReadings, QStringLiteral("after the damage"));
        QVERIFY2(added.ok(), qPrintable(added.error));
        const QStringList moved = QDir(m_dir).entryList(
            {QStringLiteral("tidewell-log.sqlite.damaged-*")}, QDir::Files);
        // Journal files, if any, go with it under the same new name.
        const QStringList companions =
            moved.filter(QRegularExpression(QStringLiteral("-(wal|shm|journal)$")));
        QStringList aside = moved;
        for (const QString &c : companions)
            aside.removeAll(c);
        QCOMPARE(aside.size(), 1);
        for (const QString &c : companions)
            QVERIFY2(c.startsWith(aside.first() + QLatin1Char('-')), qPrintable(c));
        QVERIFY2(QRegularExpression(QStringLiteral("^tidewell-log\\.sqlite\\.damaged-\\d{8}-\\d{6}$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        QCOMPARE(fileBytes(m_dir + QLatin1Char('/') + aside.first()), content);
        // The user hears what happened and where both files are.
        QVERIFY2(added.notice.contains(aside.first()), qPrintable(added.notice));
        QVERIFY(added.notice.contains(m_path));
        QVERIFY(added.notice.contains(QStringLiteral("unchanged")));
        // The fresh log holds just the new entry, and says nothing more.
        QCOMPARE(log.count().value, 1);
        QVERIFY(log.append(kReadings, {}).notice.isEmpty());
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // A crash while the log was written in the rollback-journal mode (as the
    // first write of a new log was) leaves a hot journal; the next open rolls
    // it back as SQLite's rules say, and the log works.
    void hotJournalIsRolledBack()
    {
        leaveHotJournal(m_path, 60);
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("-journal")));
        TestLog log(m_path);
        const auto opened = log.openForReading();
        QVERIFY2(opened.ok() && opened.notice.isEmpty(), qPrintable(opened.error + opened.notice));
        const auto all = log.entries();
        QVERIFY2(all.ok(), qPrintable(all.error));
        QCOMPARE(all.value.size(), 60);
        for (const LogEntry &e : all.value)
            QVERIFY2(e.comment.startsWith(QStringLiteral("kept")), qPrintable(e.comment.left(40)));
        const auto added = log.append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
    }

    // A log this user may read but not write: shown, never changed, and
    // every write, and the check before one, says why.
    void readOnlyLogIsShownButNeverChanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only file, writable folder") << QStringLiteral("file");
        QTest::newRow("read-only folder, as on a read-only disk") << QStringLiteral("folder");
        QTest::newRow("another user's file") << QStringLiteral("owner");
    }

    void readOnlyLogIsShownButNeverChanged()
    {
        QFETCH(QString, kind);
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(12)).ok());
        QCOMPARE(logFiles(m_path), QStringList{m_path});
        const QByteArray before = fileBytes(m_path);
        if (kind == QLatin1String("owner"))
            QCOMPARE(::chown(QFile::encodeName(m_path).constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (kind == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        });
        QStringList refusals;
        {
            const ObeyFilePermissions asAUser;
            TestLog log(m_path);
            const auto opened = log.openForReading();
            QVERIFY2(opened.ok(), qPrintable(opened.error));
            const auto all = log.entries();
            QVERIFY2(all.ok(), qPrintable(all.error));
            QCOMPARE(all.value.size(), 12);
            QCOMPARE(log.page({}, std::nullopt, 5).value.entries.size(), 5);
            QVERIFY(log.isReadOnly());
            QCOMPARE(log.readOnlyReason(), TestLog::ReadOnlyReason::NotWritable);
            const LogEntry shown = all.value.first();
            const QList<tw::LogStatus> refused{log.openForWriting(),
                                               log.append(kReadings, QStringLiteral("new")),
                                               log.updateComment(shown, QStringLiteral("changed")),
                                               log.remove(shown), log.clear()};
            for (const tw::LogStatus &st : refused) {
                QVERIFY(!st.ok());
                refusals << st.error;
            }
            QCOMPARE(log.count().value, 12);
        }
        for (const QString &error : refusals) {
            QVERIFY2(error.contains(QStringLiteral("cannot be changed")), qPrintable(error));
            QVERIFY2(error.contains(m_path), qPrintable(error));
        }
        QVERIFY(refusals[1].startsWith(QStringLiteral("The test was not added to the log.")));
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
    }

    void aFolderInTheLogsPlace()
    {
        QVERIFY(QDir().mkpath(m_path));
        TestLog log(m_path);
        const QList<tw::LogStatus> results{log.openForReading(), log.count(), log.entries(),
                                           log.openForWriting(), log.append(kReadings, {})};
        for (const tw::LogStatus &st : results) {
            QVERIFY(!st.ok());
            QVERIFY2(st.error.contains(QStringLiteral("a folder is in the way"), Qt::CaseInsensitive),
                     qPrintable(st.error));
            QVERIFY2(st.error.contains(m_path), qPrintable(st.error));
        }
        QVERIFY(QFileInfo(m_path).isDir());
    }

    // A row loop that stops at a damaged page reports it; it never passes
    // the rows before it off as the whole log.
    void aReadThatFailsPartWayIsAnError()
    {
        {
            TestLog log(m_path);
            QVERIFY(log.appendAll(sampleEntries(400, 400)).ok());
        }
        QVERIFY(damageTablePage(m_path, 0.6));
        TestLog log(m_path);
        const auto oldest = log.entries({LogColumn::TestedAt, Qt::AscendingOrder});
        QVERIFY2(!oldest.ok(), qPrintable(QStringLiteral("%1 entries").arg(oldest.value.size())));
        QVERIFY2(oldest.error.contains(QStringLiteral("damaged")), qPrintable(oldest.error));
        QVERIFY(oldest.error.contains(m_path));
        bool failed = false;
        std::optional<tw::LogCursor> after;
        int rows = 0;
        for (int guard = 0; guard < 100 && !failed; ++guard) {
            const auto page = log.page({LogColumn::TestedAt, Qt::AscendingOrder}, after, 50);
            failed = !page.ok();
            rows += page.value.entries.size();
            if (failed || page.value.atEnd)
                break;
            after = page.value.last;
        }
        QVERIFY2(failed, qPrintable(QStringLiteral("%1 rows paged as a whole log").arg(rows)));
        // A read only reports it; the next open of a command sets the file aside.
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
        const auto reopened = log.openForReading();
        QVERIFY2(reopened.ok(), qPrintable(reopened.error));
        QVERIFY2(reopened.notice.contains(QStringLiteral("damaged-")), qPrintable(reopened.notice));
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")})
                     .filter(QRegularExpression(QStringLiteral("damaged-[-0-9]+$"))).size(), 1);
    }

    // A large file is checked whole off the interface thread: its first
    // write waits for no scan, and a file that fails the check is still set
    // aside, by the next open of a command.
    void aLargeFileIsCheckedInTheBackground()
    {
        {
            TestLog log(m_path);
            for (int i = 0; i < 4; ++i)
                QVERIFY(log.appendAll(sampleEntries(8000, 300)).ok());
        }
        QVERIFY(QFileInfo(m_path).size() > 8 * 1024 * 1024);
        QVERIFY(damageTablePage(m_path, 0.5));
        TestLog log(m_path);
        const auto ready = log.openForWriting();
        QVERIFY2(ready.ok() && ready.notice.isEmpty(), qPrintable(ready.error + ready.notice));
        QString notice;   // each open tells it once
        QTRY_VERIFY_WITH_TIMEOUT((notice += log.openForReading().notice).contains(QStringLiteral("damaged-")),
                                 20000);
        QVERIFY(!QFileInfo::exists(m_path));
        QVERIFY(log.append(kReadings, QStringLiteral("fresh")).ok());
        QCOMPARE(log.count().value, 1);
    }

    void garbageFoundWhenViewing()
    {
        writeBytes(m_path, QByteArray(3000, 'G'));
        TestLog log(m_path);
        const auto opened = log.openForReading();
        QVERIFY(opened.ok());
        QVERIFY(opened.notice.contains(QStringLiteral("damaged-")));
        QCOMPARE(log.count().value, 0);
        // Set aside; the fresh file comes with the first write.
        QVERIFY(!QFileInfo::exists(m_path));
    }

    void emptyFileIsANewLogNotADamagedOne()
    {
        writeBytes(m_path, {});
        TestLog log(m_path);
        const auto added = log.append(kReadings, {});
        QVERIFY2(added.ok(), qPrintable(added.error));
        QVERIFY(added.notice.isEmpty());
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}).size(), 0);
    }

    void newerSchemaIsReadButNeverWritten()
    {
        {
            TestLog log(m_path);
            QVERIFY(log.append(kReadings, QStringLiteral("kept")).ok());
        }
        execRaw(m_path, {"PRAGMA user_version = 7"});
        const QByteArray before = fileBytes(m_path);

        TestLog log(m_path);
        QCOMPARE(log.count().value, 1);
        QCOMPARE(log.entries().value.value(0).comment, QStringLiteral("kept"));
        QVERIFY(log.isReadOnly());
        const LogEntry shown = log.entries().value.value(0);
        const QList<tw::LogStatus> refused{log.append(kReadings, QStringLiteral("new")),
                                           log.updateComment(shown, QStringLiteral("changed")),
                                           log.remove(shown), log.clear()};
        for (const tw::LogStatus &st : refused) {
            QVERIFY(!st.ok());
            QVERIFY2(st.error.contains(QStringLiteral("newer version of Tidewell")),
                     qPrintable(st.error));
            QVERIFY(st.error.contains(m_path));
        }
        QVERIFY(refused[0].error.startsWith(QStringLiteral("The test was not added")));
        QVERIFY(refused[3].error.startsWith(QStringLiteral("The log was not cleared")));
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(rawValue(m_path, "PRAGMA user_version").toInt(), 7);
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}).size(), 0);
    }

    // A write cut short by the disk (here: the process's file-size limit,
    // which binds root too) is refused whole.
    void fullDiskRefusesTheWriteWhole()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("before")).ok());
        const qint64 largest = std::max(QFileInfo(m_path).size(),
                                        QFileInfo(m_path + QStringLiteral("-wal")).size());
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tight = old;
        tight.rlim_cur = rlim_t(largest + 16 * 1024);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const auto added = log.append(kReadings, QString(200 * 1024, QLatin1Char('w')));
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, SIG_DFL);

        QVERIFY(!added.ok());
        QVERIFY2(added.error.startsWith(QStringLiteral("The test was not added to the log.")),
                 qPrintable(added.error));
        QVERIFY2(added.error.contains(QStringLiteral("full")), qPrintable(added.error));
        QVERIFY(added.error.contains(m_path));
        QCOMPARE(log.count().value, 1);
        QCOMPARE(TestLog(m_path).count().value, 1);
        // With room again, the log goes on.
        QVERIFY(log.append(kReadings, QStringLiteral("after")).ok());
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(storedComments(m_path).values(), (QStringList{"before", "after"}));
    }
};

TIDEWELL_LOG_TEST_MAIN(TestLogDamage)

#include "tst_logdamage.moc"
