// The test log's storage on real files: what goes in comes out exactly,
// in every order the window sorts by, and no fault loses or garbles an
// entry: a damaged or foreign file, a newer schema, an unwritable folder,
// a full disk, a busy log, two processes at once, a process killed while
// it appends.
#include "LogFixture.h"

#include "log/TestLog.h"

#include "core/Csv.h"
#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using tw::LogColumn;
using tw::LogEntry;
using tw::LogSort;
using tw::TestLog;
using namespace tw::test;

namespace {

// Texts in the order pH, temperature, calcium, alkalinity. Each one parses as a number, so an
// append given these is never refused for its readings, and a failure in a test that uses them has
// another cause.
const tw::LogReadings kReadings{"7.5", "80", "350", "110"};

// A file that cannot be opened reads as empty, just like a file of no bytes. A comparison through
// this helper therefore proves something only when the bytes expected are known not to be empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. QVERIFY and QCOMPARE return from this helper only: the test is
// marked as failed, but its next line still runs.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Keeps the order of the entries, since the sorting and paging tests compare sequences and not
// sets.
QList<qint64> idsOf(const QList<LogEntry> &entries)
{
    QList<qint64> ids;
    for (const LogEntry &e : entries)
        ids << e.id;
    return ids;
}

// Confirmed entries ("OK <id> <comment>") a probe printed, complete lines only.
QMap<qint64, QString> confirmedBy(const QByteArray &output)
{
    QMap<qint64, QString> confirmed;
    const QList<QByteArray> lines = output.split('\n');
    // A probe killed while printing leaves a piece of a line. "OK 1 A-0\nOK 2 A-1\nOK 3" splits
    // into three pieces and only the first two are read, so entry 3 is not held against the log.
    // Output that ends in a line end splits off an empty last piece, and nothing is lost.
    for (int i = 0; i + 1 < lines.size(); ++i) {   // the last piece has no line end
        const QList<QByteArray> parts = lines[i].split(' ');
        // Exactly three words are wanted, so the comments the probes write must hold no blank. A
        // line of another form is passed over.
        if (parts.size() == 3 && parts[0] == "OK")
            confirmed.insert(parts[1].toLongLong(), QString::fromUtf8(parts[2]));
    }
    return confirmed;
}

// Reads through a connection of its own, so it sees what is committed on disk and not what a
// writing object remembers. The map is keyed by id, so values() gives the comments in the order of
// the ids.
QMap<qint64, QString> storedComments(const QString &path)
{
    TestLog log(path);
    const auto all = log.entries();
    // QVERIFY2 contains a bare return, which does not compile in a function that returns a map;
    // the lambda takes that return. After a failure the function goes on and gives back whatever
    // rows were read.
    [&] { QVERIFY2(all.ok(), qPrintable(all.error)); }();
    QMap<qint64, QString> stored;
    for (const LogEntry &e : all.value)
        stored.insert(e.id, e.comment);
    return stored;
}

// A Tidewell log in the rollback-journal mode, left as a crash in the middle
// of a write leaves it: the file part-written, the journal beside it hot.
void leaveHotJournal(const QString &path, int entries)
{
    // The write is left half done in a scratch file and only its copies land at `path`. The
    // connection that made the mess can then end its transaction and close in the ordinary way,
    // and nothing holds the copies open.
    const QString scratch = path + QStringLiteral(".scratch");
    {
        TestLog log(scratch);
        QList<LogEntry> many;
        for (int i = 0; i < entries; ++i)
            many << LogEntry{0, QDateTime::currentDateTimeUtc(), kReadings,
                             QStringLiteral("kept %1 ").arg(i) + QString(300, QLatin1Char('k')), true};
        QVERIFY(log.appendAll(many).ok());
    }
    // A log is kept in WAL mode, where an update goes to the -wal file and no rollback journal is
    // made. SQLite leaves WAL mode only when no other connection is open, hence the block around
    // the TestLog above.
    execRaw(scratch, {"PRAGMA journal_mode = DELETE"});
    {
        // Database and query live in a block of their own, so both are gone before removeDatabase
        // below. Qt warns of a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "hot");
        db.setDatabaseName(scratch);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // A tiny cache spills the changed pages into the file before commit.
        QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 2")));
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        // Each comment becomes "lost" and 400 hex digits, longer than the "kept ..." text it
        // replaces. A page that is not rolled back later shows itself by that word.
        QVERIFY(q.exec(QStringLiteral("UPDATE entries SET comment = 'lost' || hex(randomblob(200))")));
        // Without a journal that has something in it, the copies would be an ordinary database and
        // the test would prove nothing.
        QVERIFY(QFileInfo(scratch + QStringLiteral("-journal")).size() > 0);
        // Both copies are taken while the transaction is open, because ROLLBACK does away with the
        // journal. QFile::copy does not overwrite, so nothing may stand at `path` or beside it
        // under the journal's name yet.
        QVERIFY(QFile::copy(scratch, path));
        QVERIFY(QFile::copy(scratch + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        // This ends the scratch file's transaction only. The copies at `path` keep the
        // part-written pages and the journal that can undo them.
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hot"));
    for (const QString &f : logFiles(scratch))
        QFile::remove(f);
}

// Entries an hour apart from 2020-01-01 08:00 UTC. The number is padded to five digits ("entry
// 00042 "), so up to 99999 the comments sort as text in the order of their times. The length is 12
// characters and commentChars more, 52 by default, which is how tests size a file. Two calls give
// the same times and comments, so only the ids tell such entries apart.
QList<LogEntry> sampleEntries(int count, int commentChars = 40)
{
    QList<LogEntry> many;
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i)
        many << LogEntry{0, start.addSecs(qint64(i) * 3600), kReadings,
                         QStringLiteral("entry %1 ").arg(i, 5, 10, QLatin1Char('0'))
                             + QString(commentChars, QLatin1Char('c')),
                         true};
    return many;
}

// Entries whose comments name them ("<tag>-<n>"), an hour apart from `start`.
QList<LogEntry> taggedEntries(const char *tag, int count, const QDateTime &start)
{
    // The readings are those the killed-import test writes into its CSV file by hand, so the
    // backup and the CSV of that test describe the same entries.
    QList<LogEntry> many;
    for (int i = 0; i < count; ++i)
        many << LogEntry{0, start.addSecs(qint64(i) * 3600), {"7.4", "81", "320", "105"},
                         QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i), true};
    return many;
}

// The count the log answers is its rows', and it comes from the counter
// (its table and three triggers there, its number right), not from count(*).
void verifyCounted(const QString &path, const char *after)
{
    // Counting the rows directly gives the truth to measure by. The counter, and then the answer
    // of a TestLog, are held against it.
    const qint64 rows = rawValue(path, "SELECT count(*) FROM entries").toLongLong();
    // An invalid value means that the counter's table or its row is not there, which is reported
    // apart from a wrong number.
    const QVariant counted = rawValue(path, "SELECT n FROM entries_count");
    QVERIFY2(counted.isValid(), after);
    QVERIFY2(counted.toLongLong() == rows,
             qPrintable(QStringLiteral("after %1: counted %2, rows %3")
                            .arg(QLatin1String(after)).arg(counted.toLongLong()).arg(rows)));
    // The table entries_count and its triggers, such as entries_counted_in and
    // entries_counted_out, all begin alike, so a healthy log has four such names. A lost trigger
    // gives 3, and one left over from a repair gives 5.
    QCOMPARE(rawValue(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'entries_count%'").toInt(), 4);
    // Asked of a fresh object, so the answer comes from the file and not from anything an earlier
    // object kept.
    const auto tally = TestLog(path).tally();
    QVERIFY2(tally.ok(), qPrintable(tally.error));
    QVERIFY2(tally.value.count == rows, after);
}

// A log as an earlier Tidewell made it, before the entries were counted.
void makeUncountedLog(const QString &path, int entries)
{
    // The user_version is 1, the same as in a log made today, so the number does not tell the two
    // apart. What this one lacks is entries_count with its triggers and the index
    // entries_by_comment, and the first write has to add them without taking the file for a
    // damaged one.
    QStringList sql{"PRAGMA journal_mode = WAL",
                    "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, tested_at TEXT NOT NULL, "
                    "ph TEXT NOT NULL, temp TEXT NOT NULL, calcium TEXT NOT NULL, alkalinity TEXT NOT NULL, "
                    "ph_value REAL NOT NULL, temp_value REAL NOT NULL, calcium_value REAL NOT NULL, "
                    "alkalinity_value REAL NOT NULL, comment TEXT NOT NULL DEFAULT '')",
                    "CREATE INDEX entries_by_time ON entries(tested_at)",
                    "CREATE INDEX entries_by_ph ON entries(ph_value)",
                    "CREATE INDEX entries_by_temp ON entries(temp_value)",
                    "CREATE INDEX entries_by_calcium ON entries(calcium_value)",
                    "CREATE INDEX entries_by_alkalinity ON entries(alkalinity_value)",
                    "PRAGMA user_version = 1"};
    // The remainder keeps the day to one digit after the "0" in the text: entry 0 is on
    // 2024-06-01, entry 8 on 2024-06-09 and entry 9 on 2024-06-01 again. The same %1 also names
    // the comment.
    for (int i = 0; i < entries; ++i)
        sql << QStringLiteral("INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
                              "temp_value, calcium_value, alkalinity_value, comment) VALUES "
                              "('2024-06-0%1T08:00:00Z', '7.5', '80', '350', '110', 7.5, 80, 350, 110, 'old %1')")
                   .arg(i % 9 + 1);
    execRaw(path, sql);
}

// Files made under a working name and not (yet) renamed into place.
QStringList halfMadeFiles(const QString &dir)
{
    // Hidden is needed because the working names begin with a dot, as in
    // ".tidewell-log.sqlite.new-999999999"; a plain listing would not show them and the checks
    // would pass for nothing.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new-"));
}

QStringList sortedComments(const QString &path)
{
    // Sorted by text and without ids, so two files can be compared even where the same entry has
    // another id in each. An entry stored twice still shows, since duplicates are kept.
    QStringList comments = storedComments(path).values();
    comments.sort();
    return comments;
}

} // namespace

// Each test works on real files in a folder of its own. The usual form is to act through one
// TestLog and then look through another, or through rawValue and integrityCheck, so that what is
// checked is what reached the disk. Where several Tidewells are needed, probe processes play them
// and report on their output. Failures must leave the log whole and say what was not done, and
// why.
class TestTestLog : public QObject {
    Q_OBJECT

private:
    QString m_dir;
    // The log's own name inside m_dir. The file is not made here: many tests depend on there being
    // no log until they write one.
    QString m_path;

private slots:
    void init()
    {
        // Qt Test calls init before each row of a data-driven test too, so no row finds the files
        // of the row before it.
        m_dir = freshDataDir(QTest::currentTestFunction());
        m_path = m_dir + QStringLiteral("/tidewell-log.sqlite");
    }
    // Runs after a failed test as well. A test that takes away the folder's write permission has
    // to give it back before this, as readOnlyLogIsShownButNeverChanged does with its scope guard.
    void cleanup() { QDir(m_dir).removeRecursively(); }

    void defaultPathIsInTheDataFolder()
    {
        // The folder comes from the organization and application names set in main, so this holds
        // only because they are set before the tests run.
        QCOMPARE(TestLog::defaultPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                     + QStringLiteral("/tidewell-log.sqlite"));
        // With the test mode off, the path above would be that of the user's own log.
        QVERIFY(QStandardPaths::isTestModeEnabled());
    }

    void readingCreatesNothing()
    {
        // Two folders of this path are missing. Checking for the first of them after the reads
        // shows that not even a part of the path was made.
        const QString deep = m_dir + QStringLiteral("/not/yet/tidewell-log.sqlite");
        TestLog log(deep);
        const auto counted = log.count();
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        // A log that is not there counts as an empty one, with no error.
        QCOMPARE(counted.value, 0);
        QVERIFY(log.entries().value.isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir + QStringLiteral("/not")));
        // The first write makes the missing folders and the file.
        QVERIFY(log.append(kReadings, {}).ok());
        QCOMPARE(log.count().value, 1);
    }

    void commentsAndReadingsComeBackExactly_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::newRow("empty") << QString();
        // The %1 and %% would change if the comment were ever passed through QString::arg, and the
        // quotes and the backslash if it were escaped twice.
        QTest::newRow("quotes") << QStringLiteral("it's \"fine\" `really` \\ %1 %%");
        // Text pasted into a statement would end the string here and drop the table, and the
        // question mark would be counted as a placeholder. Bound as a value, it is only text.
        QTest::newRow("sql") << QStringLiteral("'); DROP TABLE entries; -- \" OR 1=1; ?");
        // Some of these characters take two UTF-16 units, the swimmer is several code points
        // joined into one, and the no-break space must not turn into a plain blank.
        QTest::newRow("unicode") << QStringLiteral("Ünïcödé — 水 🏊‍♀️ עברית ∑ \u00a0end");
        // All three kinds of line end and the empty last lines must survive; nothing may rewrite
        // \r\n or a lone \r as \n.
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour\n\n");
        QTest::newRow("blanks kept") << QStringLiteral("  \t leading and trailing \t  ");
        // Anything that treats the text as a C string would stop after "before".
        QTest::newRow("nul inside") << QStringLiteral("before") + QChar(0) + QStringLiteral("after");
        QString big;
        // Grows to at least 102,400 UTF-16 units. The file holds more bytes than that, since 水
        // takes three in UTF-8.
        for (int i = 0; big.size() < 100 * 1024; ++i)
            big += QStringLiteral("line %1 with ' and \" and 水\n").arg(i);
        QTest::newRow("100 kB") << big;
    }
    void commentsAndReadingsComeBackExactly()
    {
        QFETCH(QString, comment);
        qint64 id = 0;
        {
            TestLog log(m_path);
            // Blanks around a reading are trimmed, but the rest stays as typed: "1,000 " is kept
            // as "1,000" and "1e2" as "1e2", not as 1000 and 100.
            const auto added = log.append({" 7.50 ", "\t80", "1,000 ", "1e2"}, comment,
                                          QDateTime(QDate(2026, 12, 22), QTime(5, 15, 30),
                                                    Qt::UTC));
            QVERIFY2(added.ok(), qPrintable(added.error));
            id = added.value;
            // The same object, at once.
            QCOMPARE(log.entry(id).value.comment, comment);
        }
        // A fresh connection: what is on disk.
        TestLog log(m_path);
        const LogEntry e = log.entry(id).value;
        QCOMPARE(e.comment, comment);
        QCOMPARE(e.comment.size(), comment.size());
        QCOMPARE(e.readings.ph, QStringLiteral("7.50"));
        QCOMPARE(e.readings.temp, QStringLiteral("80"));
        QCOMPARE(e.readings.calcium, QStringLiteral("1,000"));
        QCOMPARE(e.readings.alkalinity, QStringLiteral("1e2"));
        QCOMPARE(e.testedAt, QDateTime(QDate(2026, 12, 22), QTime(5, 15, 30), Qt::UTC));
        // The stored form is UTC to the second, with T and Z. Its fixed width makes the text sort
        // in the order of time, which the index on tested_at relies on.
        QCOMPARE(rawValue(m_path, "SELECT tested_at FROM entries").toString(),
                 QStringLiteral("2026-12-22T05:15:30Z"));
        QCOMPARE(log.entries().value.value(0).comment, comment);

        // The list's preview is cut and marked; short comments come whole.
        const auto page = log.page({}, std::nullopt, 10, 200);
        QCOMPARE(page.value.entries.size(), 1);
        const LogEntry preview = page.value.entries.first();
        // The flag is false only when something was cut off: in the "100 kB" row here, since the
        // other comments are well below 200 characters.
        QCOMPARE(preview.commentComplete, comment.size() <= 200);
        // Only that the preview is the beginning of the comment is asked, not how long it is, so
        // the cut may fall a little earlier.
        QCOMPARE(comment.left(preview.comment.size()), preview.comment);

        // An edit stores the new text exactly too, and nothing else changes.
        const QString edited = comment + QStringLiteral(" — edited");
        // The entry is read again in full for the edit. The preview would not do, since its
        // comment may be cut.
        QVERIFY(log.updateComment(log.entry(id).value, edited).ok());
        QCOMPARE(TestLog(m_path).entry(id).value.comment, edited);
        QCOMPARE(TestLog(m_path).entry(id).value.readings.ph, QStringLiteral("7.50"));
    }

    void refusesAReadingThatIsNotANumber()
    {
        TestLog log(m_path);
        const auto added = log.append({"7.5", "warm", "350", "110"}, {});
        QVERIFY(!added.ok());
        QVERIFY2(added.error.contains(QStringLiteral("\"warm\" is not a number")),
                 qPrintable(added.error));
        // A refused append leaves no row behind, not even one with the three readings that were
        // good.
        QCOMPARE(log.count().value, 0);
    }

    // The stored form is read by hand; anything else, or a date that does
    // not exist, must come out as the general parser has it.
    void storedTimesAreReadExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Builds the instant directly from numbers, so the expected values do not depend on a
        // parser of text.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("stored") << "2024-07-15T08:30:05Z" << utc(2024, 7, 15, 8, 30, 5);
        QTest::newRow("first second") << "0001-01-01T00:00:00Z" << utc(1, 1, 1, 0, 0, 0);
        QTest::newRow("last second") << "9999-12-31T23:59:59Z" << utc(9999, 12, 31, 23, 59, 59);
        QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << utc(2024, 2, 29, 12, 0, 0);
        // 2023 is no leap year. A parser that only checks for a day up to 31 would take this one,
        // so the row above and this one belong together.
        QTest::newRow("no such day") << "2023-02-29T12:00:00Z" << QDateTime();
        QTest::newRow("no such hour") << "2023-02-28T25:00:00Z" << QDateTime();
        // 10:30:05 at two hours east of UTC is 08:30:05 UTC; the offset is worked in and not
        // dropped.
        QTest::newRow("an offset") << "2024-07-15T10:30:05+02:00" << utc(2024, 7, 15, 8, 30, 5);
        QTest::newRow("milliseconds") << "2024-07-15T08:30:05.250Z" << utc(2024, 7, 15, 8, 30, 5, 250);
        QTest::newRow("a space for the T") << "2024-07-15 08:30:05Z" << utc(2024, 7, 15, 8, 30, 5);
        // The escape takes four hex digits, so this is an Arabic-Indic two followed by
        // "024-07-...". QChar::isDigit says yes to it, so a hand-written reader has to test for
        // '0' to '9'. The expected value is whatever Qt's own parser makes of it, and is not
        // spelled out here.
        QTest::newRow("other digits") << QString::fromUtf8("\u0662024-07-15T08:30:05Z")
                                      << QDateTime::fromString(QString::fromUtf8("\u0662024-07-15T08:30:05Z"),
                                                               Qt::ISODate);
        QTest::newRow("not a time") << "2024-07-15T08:3x:05Z" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void storedTimesAreReadExactly()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime read = tw::parseStoredTime(text);
        // Validity is compared first; for a text that is no time, that is all there is to compare.
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(read, expected);
            // QDateTime compares instants, so 10:30 at +02:00 equals 08:30 UTC. That the result is
            // really held in UTC needs this check of its own.
            QCOMPARE(read.timeSpec(), Qt::UTC);
        }
    }

    void everySortOrderPagesThroughAllEntriesOnce_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");   // fixture rows, by position
        // Texts sort otherwise: "10" < "7.5" < "9" as text.
        QTest::newRow("time, newest first") << 0 << int(Qt::DescendingOrder)
                                            << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("time, oldest first") << 0 << int(Qt::AscendingOrder)
                                            << QList<int>{0, 1, 2, 3, 4, 5};
        // The rows' pH values are 7.5, 10, 12, 7, 7.6 and 9. As numbers they run 7, 7.5, 7.6, 9,
        // 10, 12, which are the rows 3, 0, 4, 5, 1, 2.
        QTest::newRow("pH as numbers") << 1 << int(Qt::AscendingOrder)
                                       << QList<int>{3, 0, 4, 5, 1, 2};
        QTest::newRow("pH descending") << 1 << int(Qt::DescendingOrder)
                                       << QList<int>{2, 1, 5, 4, 0, 3};
        // The values are 80, 9, 85, 80.5, -3 and 100, so this row also covers a negative number
        // and a fraction.
        QTest::newRow("temp") << 2 << int(Qt::AscendingOrder) << QList<int>{4, 1, 0, 3, 2, 5};
        // 350, 200, "1,000", "3,500", 950 and "4e3" must sort by what they mean: 200, 350, 950,
        // 1000, 3500, 4000. A comma read as the end of the number would make "1,000" a 1 and put
        // it first.
        QTest::newRow("calcium, grouped") << 3 << int(Qt::AscendingOrder)
                                          << QList<int>{1, 0, 4, 2, 3, 5};
        // The alkalinity is 110 in all six rows, so the id alone decides, and it runs in the same
        // direction as the column.
        QTest::newRow("alkalinity, ties by id") << 4 << int(Qt::DescendingOrder)
                                                << QList<int>{5, 4, 3, 2, 1, 0};
        // By character code the capitals would come first: Cloudy, Dosed, Zinc, and only then
        // "after rain".
        QTest::newRow("comments, any case") << 5 << int(Qt::AscendingOrder)
                                            << QList<int>{1, 3, 0, 2, 5, 4};
    }
    void everySortOrderPagesThroughAllEntriesOnce()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, expected);
        struct Row { const char *ph, *temp, *ch, *comment; };
        const Row rows[] = {
            {"7.5", "80", "350", "Cloudy"}, {"10", "9", "200", "after rain"},
            {"12", "85", "1,000", "Dosed"},  {"7", "80.5", "3,500", "backwash"},
            {"7.6", "-3", "950", "Zinc"},    {"9", "100", "4e3", "green"},
        };
        TestLog log(m_path);
        QList<qint64> ids;
        for (int i = 0; i < 6; ++i) {
            const auto added = log.append({rows[i].ph, rows[i].temp, rows[i].ch, "110"},
                                          QString::fromLatin1(rows[i].comment),
                                          QDateTime(QDate(2026, 1, 1 + i), QTime(8, 0), Qt::UTC));
            QVERIFY2(added.ok(), qPrintable(added.error));
            ids << added.value;
        }
        // The table speaks of rows by position. The ids are known only once the rows are in, so
        // the positions are turned into ids here.
        QList<qint64> want;
        for (int row : expected)
            want << ids[row];

        const LogSort sort{LogColumn(column), Qt::SortOrder(order)};
        QCOMPARE(idsOf(log.entries(sort).value), want);
        // Two at a time, as a scrolling view loads them: none missed, none twice.
        QList<qint64> paged;
        std::optional<tw::LogCursor> after;
        // Six entries at two a page need three pages, or four if the end shows only on an empty
        // one. The bound stops a cursor that does not move from looping for ever; the comparison
        // below then fails.
        for (int guard = 0; guard < 10; ++guard) {
            const auto page = log.page(sort, after, 2);
            QVERIFY2(page.ok(), qPrintable(page.error));
            paged += idsOf(page.value.entries);
            if (page.value.atEnd)
                break;
            // The cursor marks the last entry given, and the next page begins after it. It is not
            // a row number, so the sort key and the id have to settle the place between them.
            after = page.value.last;
        }
        QCOMPARE(paged, want);
    }

    // Many entries share each key (comments differing only in case among
    // them): paged in any size, in every order, over the whole log or some
    // days of it, each entry comes once and in the order's place.
    void pagesThroughTiesInEveryOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("days");   // 0: the whole log; else that many days, most or few
        // Six columns, two directions and three spans make 36 rows.
        for (int column = 0; column < 6; ++column)
            for (int order : {int(Qt::AscendingOrder), int(Qt::DescendingOrder)})
                for (int days : {0, 3, 20})
                    QTest::addRow("column %d, %s, %d days", column,
                                  order == Qt::AscendingOrder ? "up" : "down", days)
                        << column << order << days;
    }
    void pagesThroughTiesInEveryOrder()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(int, days);
        // The first three are one key when case is ignored, so 36 of the 60 entries tie when
        // sorted by comment; the empty comment is a key of its own.
        const char *const comments[] = {"backwash", "Backwash", "BACKWASH", "cloudy", ""};
        QList<LogEntry> entries;
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        // Entries 2k and 2k+1 fall on day k, the second an hour later. Where an odd i is a
        // multiple of 7 (7, 21, 35 and 49) the hour is multiplied by zero, so four pairs share the
        // very same time and only the id orders them.
        for (int i = 0; i < 60; ++i) {
            // Only three values, 7.2, 7.4 and 7.6, with 20 entries to each, so pages end in the
            // middle of a tie again and again.
            const QString ph = QString::number(7.2 + (i % 3) / 5.0);
            // Two tests an hour apart a day: the same time for a few.
            entries << LogEntry{0, start.addDays(i / 2).addSecs((i % 2) * 3600 * (i % 7 != 0)),
                                {ph, QString::number(78 + i % 2), "300", QString::number(100 + i % 4)},
                                QString::fromLatin1(comments[i % 5]), true};
        }
        TestLog log(m_path);
        QVERIFY(log.appendAll(entries).ok());
        const LogSort sort{LogColumn(column), Qt::SortOrder(order)};
        std::optional<tw::LogSpan> span;
        QList<qint64> want = idsOf(log.entries(sort).value);
        if (days) {
            // The span includes its start and leaves out its end. For 3 days it takes entries 8 to
            // 13; entry 14, at exactly start + 7 days, is out. For 20 days it takes 40 of the 60
            // entries, and only then is the last member true. The entries wanted are worked out
            // without that member, so it must not alter what comes back.
            span = tw::LogSpan{start.addDays(4), start.addDays(4 + days), days > 10};
            const QList<LogEntry> all = log.entries(sort).value;
            want.clear();
            // Filtering the whole sorted list keeps its order, so the expected ids stand as the
            // pages should bring them.
            for (const LogEntry &e : all)
                if (e.testedAt >= span->from && e.testedAt < span->to)
                    want << e.id;
        }
        QVERIFY(!want.isEmpty());
        // At size 1 each entry is the last of its page, so the cursor is tried at every place,
        // ties included. That takes about 60 pages, within the bound of 100 below.
        for (int size : {1, 3, 7}) {
            QList<qint64> paged;
            std::optional<tw::LogCursor> after;
            for (int guard = 0; guard < 100; ++guard) {
                // Both calls hand back the same kind of page and cursor, so one loop serves the
                // whole log and a span of it.
                const auto page = span ? log.pageWithin(*span, sort, after, size) : log.page(sort, after, size);
                QVERIFY2(page.ok(), qPrintable(page.error));
                paged += idsOf(page.value.entries);
                if (page.value.atEnd)
                    break;
                after = page.value.last;
            }
            QCOMPARE(paged, want);
        }
        // And each entry knows its place in the order.
        if (!span)
            for (int i = 0; i < want.size(); ++i)
                QCOMPARE(log.position(sort, want[i]).value, qint64(i));
    }

    // Sorted by comment through an index, as fast as by time; a log made
    // before the index existed gets it with its first write.
    void sortingByCommentUsesAnIndex()
    {
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(50)).ok());
        // Gives what SQLite says it would do for the query, one text for all steps. The connection
        // is opened and removed on each call, so the plan follows the indexes as they are at that
        // moment.
        const auto plan = [&] {
            QStringList details;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plan");
                db.setDatabaseName(m_path);
                db.open();
                QSqlQuery q(db);
                // The index serves only if the order asked for fits it: the same NOCASE collation,
                // and the id running the same way as the comment. DESC on both is the index read
                // backwards.
                q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id, comment FROM entries "
                                      "ORDER BY comment COLLATE NOCASE DESC, id DESC LIMIT 100 OFFSET 20"));
                // The fourth column of EXPLAIN QUERY PLAN is the readable description of the step.
                while (q.next())
                    details << q.value(3).toString();
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("plan"));
            return details.join(QLatin1Char('|'));
        };
        QVERIFY2(plan().contains(QStringLiteral("entries_by_comment")), qPrintable(plan()));
        // SQLite names a TEMP B-TREE when it has to sort the rows itself, which grows with the
        // log; its absence shows that the rows come out of the index already in order.
        QVERIFY2(!plan().contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan()));

        execRaw(m_path, {"DROP INDEX entries_by_comment"});
        // The same check with the index gone shows that the plan text really tells the two cases
        // apart.
        QVERIFY(plan().contains(QStringLiteral("TEMP B-TREE")));
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("first write")).ok());
        QVERIFY2(plan().contains(QStringLiteral("entries_by_comment")), qPrintable(plan()));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    void editDeleteAndClear()
    {
        TestLog log(m_path);
        QSignalSpy added(&log, &TestLog::entryAdded);
        QSignalSpy changed(&log, &TestLog::entryChanged);
        QSignalSpy removed(&log, &TestLog::entryRemoved);
        QSignalSpy reset(&log, &TestLog::reset);
        const qint64 a = log.append(kReadings, QStringLiteral("a")).value;
        const qint64 b = log.append(kReadings, QStringLiteral("b")).value;
        QCOMPARE(added.size(), 2);

        const LogEntry shownA = log.entry(a).value;
        QVERIFY(log.remove(shownA).ok());
        // value(0) on a list gives an empty value when there is no such item, so a signal that did
        // not come fails the comparison and does not crash the test.
        QCOMPARE(removed.value(0).value(0).toLongLong(), a);
        // The entry as the user saw it is handed in, not just an id, so the log can tell that it
        // is gone. The result is marked stale, which sets it apart from a fault of the file.
        const auto gone = log.updateComment(shownA, QStringLiteral("too late"));
        QVERIFY(!gone.ok());
        QVERIFY2(gone.stale && gone.error == tw::kChangedElsewhere, qPrintable(gone.error));
        QCOMPARE(changed.size(), 0);

        const auto cleared = log.clear();
        QVERIFY(cleared.ok());
        // Entry a was already removed, so clearing counts only b. It gives one reset and not a
        // signal for each entry.
        QCOMPARE(cleared.value, 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(TestLog(m_path).count().value, 0);
        // Ids are never reused, so an old id cannot name a new entry.
        QVERIFY(log.append(kReadings, {}).value > b);
    }

    // The whole entry is replaced under its id, and the one that stood there comes back as the
    // result. That result is what an undo needs, as theCountFollowsEveryWrite shows by passing it
    // to putBack.
    void updateEntryReplacesTheWholeEntryAndGivesBackTheOld()
    {
        TestLog log(m_path);
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0, 17), Qt::UTC);
        QVERIFY(log.appendAll({LogEntry{0, june, {"7.2", "78", "300", "100"}, "first", true},
                               LogEntry{0, june.addDays(1), {"7.4", "80", "350", "110"}, "second", true}})
                    .ok());
        const QList<LogEntry> before = log.entries({LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QSignalSpy changed(&log, &TestLog::entryChanged);

        // The first entry moved after the second, every reading changed.
        const LogEntry edited{before[0].id, june.addDays(3), {" 7.9 ", "1e2", "1,300", "60"},
                              QStringLiteral("corrected\nby hand"), true};
        const auto done = log.updateEntry(before[0], edited);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.value.testedAt, june);
        QCOMPARE(done.value.readings.ph, QStringLiteral("7.2"));
        QCOMPARE(done.value.comment, QStringLiteral("first"));
        // One edit gives one signal, however many fields changed.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toLongLong(), before[0].id);

        const LogEntry now = TestLog(m_path).entry(before[0].id).value;
        QCOMPARE(now.testedAt, june.addDays(3));
        QCOMPARE(now.readings.ph, QStringLiteral("7.9"));   // trimmed, as appended
        QCOMPARE(now.readings.temp, QStringLiteral("1e2"));
        QCOMPARE(now.readings.calcium, QStringLiteral("1,300"));
        QCOMPARE(now.readings.alkalinity, QStringLiteral("60"));
        QCOMPARE(now.comment, edited.comment);
        // Every order follows the new numbers, not the old ones.
        const struct { LogColumn column; qint64 first; } orders[] = {
            {LogColumn::TestedAt, before[1].id}, {LogColumn::Ph, before[1].id},
            {LogColumn::Temp, before[1].id},     {LogColumn::Calcium, before[1].id},
            {LogColumn::Alkalinity, before[0].id}};
        for (const auto &o : orders)
            QCOMPARE(idsOf(log.entries({o.column, Qt::AscendingOrder}).value).value(0), o.first);
        // Positions count from 0, so the entry moved to the latest time is first when the newest
        // come first.
        QCOMPARE(log.position({LogColumn::TestedAt, Qt::DescendingOrder}, before[0].id).value, 0);

        // A reading that is not a number changes nothing, nor does a gone id.
        const auto refused = log.updateEntry(before[1], {before[1].id, june, {"7.5", "warm", "350", "110"}, {}, true});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(QStringLiteral("\"warm\" is not a number")), qPrintable(refused.error));
        QVERIFY(log.remove(log.entry(before[0].id).value).ok());
        const auto gone = log.updateEntry(before[0], edited);
        QVERIFY(!gone.ok());
        QVERIFY2(gone.stale && gone.error == tw::kChangedElsewhere, qPrintable(gone.error));
        // Still the one signal from the good edit: neither refusal announces a change.
        QCOMPARE(changed.size(), 1);
        const QList<LogEntry> left = TestLog(m_path).entries().value;
        QCOMPARE(left.size(), 1);
        // The entry that was left is the one the refused edit named, and it still has its old
        // temperature and time.
        QCOMPARE(left[0].readings.temp, QStringLiteral("80"));
        QCOMPARE(left[0].testedAt, june.addDays(1));
    }

    void instancesHaveTheirOwnConnections()
    {
        // Qt only warns when a connection name is used twice or a connection is removed while in
        // use. Here such a warning fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("connection|still in use"),
                                                QRegularExpression::CaseInsensitiveOption));
        // Held by a pointer so that its life can end in the middle of the test, while the second
        // one goes on.
        auto first = std::make_unique<TestLog>(m_path);
        TestLog second(m_path);
        QVERIFY(first->append(kReadings, QStringLiteral("one")).ok());
        QVERIFY(second.append(kReadings, QStringLiteral("two")).ok());
        // Two objects on the same file have one connection each. Destroying the first must take
        // away its own and leave the second able to read.
        QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
        first.reset();
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
        QCOMPARE(second.count().value, 2);
    }

    // Another Tidewell set the file aside, or the user put a backup in its
    // place: the next entry goes into the file that is there now.
    void writesGoToTheFileThatIsThereNow()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("one")).ok());
        // The three files move together, since an entry may still be only in the -wal file. An
        // open connection follows a renamed file, so without a look at the path "two" would end up
        // in the file that was moved.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::rename(m_path + QLatin1String(suffix),
                          m_path + QStringLiteral(".elsewhere") + QLatin1String(suffix));
        QVERIFY(log.append(kReadings, QStringLiteral("two")).ok());
        QCOMPARE(storedComments(m_path).values(), QStringList{"two"});
        QCOMPARE(storedComments(m_path + QStringLiteral(".elsewhere")).values(), QStringList{"one"});
    }

    // Root ignores permission bits, so the folder is made impossible: its
    // parent is a regular file.
    void refusesWhenTheFolderCannotBeMade()
    {
        writeBytes(m_dir + QStringLiteral("/plain-file"), "not a folder");
        const QString path = m_dir + QStringLiteral("/plain-file/Tidewell/tidewell-log.sqlite");
        TestLog log(path);
        const auto added = log.append(kReadings, QStringLiteral("x"));
        QVERIFY(!added.ok());
        // The message begins with what was not done, in the words of the command, and goes on with
        // the reason and the path.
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
        // Fifteen characters and the closing zero byte make the 16 bytes every SQLite 3 file
        // begins with, so a look at the start of the file alone would take it for a database.
        QByteArray header("SQLite format 3", 16);
        for (int i = 0; i < 8192; ++i)
            header += char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("header then noise") << header << QString();
        QTest::newRow("damaged page") << QByteArray() << QStringLiteral("damaged page");
        QTest::newRow("another program's database") << QByteArray() << QStringLiteral("foreign");
        // The version number is right and a table called entries is there, but its columns are
        // not, so neither sign is enough to take the file for a log.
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
                // The block closes the log, which brings what is in the -wal file into the
                // database file before its bytes are read below.
                TestLog log(m_path);
                QList<LogEntry> many;
                for (int i = 0; i < 300; ++i)
                    many << LogEntry{0, QDateTime::currentDateTimeUtc(), kReadings,
                                     QString(400, QLatin1Char('x')), true};
                QVERIFY(log.appendAll(many).ok());
            }
            QByteArray bytes = fileBytes(m_path);
            // 300 comments of 400 characters take about 120,000 bytes, some 30 pages of 4096. The
            // check makes certain that the page damaged next exists and has others after it.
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
        // For the kinds built above this puts the same bytes back. In every row `content` is then
        // exactly what the file held before the log was opened.
        writeBytes(m_path, content);

        TestLog log(m_path);
        const auto added = log.append(kReadings, QStringLiteral("after the damage"));
        QVERIFY2(added.ok(), qPrintable(added.error));
        // The pattern matches the journal files too, so they are sorted out below, and exactly one
        // database has to remain.
        const QStringList moved = QDir(m_dir).entryList(
            {QStringLiteral("tidewell-log.sqlite.damaged-*")}, QDir::Files);
        // Journal files, if any, go with it under the same new name.
        const QStringList companions =
            moved.filter(QRegularExpression(QStringLiteral("-(wal|shm|journal)$")));
        QStringList aside = moved;
        for (const QString &c : companions)
            aside.removeAll(c);
        QCOMPARE(aside.size(), 1);
        // SQLite finds a journal by the name of its database. Under any other name the pair could
        // not be opened together again.
        for (const QString &c : companions)
            QVERIFY2(c.startsWith(aside.first() + QLatin1Char('-')), qPrintable(c));
        QVERIFY2(QRegularExpression(QStringLiteral("^tidewell-log\\.sqlite\\.damaged-\\d{8}-\\d{6}$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        // Byte for byte the old file: being set aside must not repair, check-point or otherwise
        // alter it.
        QCOMPARE(fileBytes(m_dir + QLatin1Char('/') + aside.first()), content);
        // The user hears what happened and where both files are.
        QVERIFY2(added.notice.contains(aside.first()), qPrintable(added.notice));
        QVERIFY(added.notice.contains(m_path));
        QVERIFY(added.notice.contains(QStringLiteral("unchanged")));
        // The fresh log holds just the new entry, and says nothing more.
        QCOMPARE(log.count().value, 1);
        // The notice belongs to the write that set the file aside. The next write finds a good log
        // and has nothing to tell.
        QVERIFY(log.append(kReadings, {}).notice.isEmpty());
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // A crash while the log was written in the rollback-journal mode (as the
    // first write of a new log was) leaves a hot journal; the next open rolls
    // it back as SQLite's rules say, and the log works.
    void hotJournalIsRolledBack()
    {
        leaveHotJournal(m_path, 60);
        // Makes certain that the helper left what this test is about before anything opens the
        // file.
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("-journal")));
        TestLog log(m_path);
        const auto opened = log.openForReading();
        // The roll-back happens while opening, even for reading. A notice here would mean that a
        // crash had been taken for damage.
        QVERIFY2(opened.ok() && opened.notice.isEmpty(), qPrintable(opened.error + opened.notice));
        const auto all = log.entries();
        QVERIFY2(all.ok(), qPrintable(all.error));
        QCOMPARE(all.value.size(), 60);
        // One comment beginning with "lost" would mean that a page of the unfinished update was
        // read as if it had been committed.
        for (const LogEntry &e : all.value)
            QVERIFY2(e.comment.startsWith(QStringLiteral("kept")), qPrintable(e.comment.left(40)));
        const auto added = log.append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
    }

    // A new log is made under another name and renamed into place whole.
    void aNewLogAppearsWhole()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("first")).ok());
        QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new")),
                 QStringList());
        // Both are written in the file itself, so a later connection finds them without setting
        // anything.
        QCOMPARE(rawValue(m_path, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(rawValue(m_path, "PRAGMA user_version").toInt(), 1);
        // A half-made one a killed Tidewell left under its working name goes.
        const QString stale = m_dir + QStringLiteral("/.tidewell-log.sqlite.new-999999999");
        writeBytes(stale, "half made");
        // The leftover goes when a log is made, so the present log is taken away first to have the
        // next append make one.
        QFile::remove(m_path);
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("again")).ok());
        QVERIFY(!QFileInfo::exists(stale));
    }

    void viewingNeverWaitsForAWriter()
    {
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(30)).ok());
        QProcess holder;
        startProbe(holder, {"hold", m_path, "3000"});
        // The probe's first output is taken as the sign that it has the log, so the clock starts
        // only after that.
        QVERIFY(holder.waitForReadyRead(5000));
        QElapsedTimer timer;
        timer.start();
        TestLog log(m_path);
        const auto opened = log.openForReading();
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        const auto all = log.entries();
        QVERIFY2(all.ok(), qPrintable(all.error));
        QCOMPARE(all.value.size(), 30);
        QCOMPARE(log.count().value, 30);
        // The probe holds the log for 3000 ms. A reader that waited for it could not be done
        // within 1000, while in WAL mode it reads the last committed state at once.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(holder.waitForFinished(10000));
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
        // With the writer closed, only the one file is left, so its bytes are the whole log. A
        // -wal file beside it would have to be compared as well.
        QCOMPARE(logFiles(m_path), QStringList{m_path});
        const QByteArray before = fileBytes(m_path);
        // Giving a file to another user needs the rights of root, so this row fails for an
        // ordinary user.
        if (kind == QLatin1String("owner"))
            QCOMPARE(::chown(QFile::encodeName(m_path).constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (kind == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // A failed check returns from the test at once, so permissions are given back by a guard.
        // The folder comes first, since its file can be reached only through it.
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        });
        QStringList refusals;
        {
            // Root is not held back by permission bits. The refusals are provoked inside this
            // block, and the files are looked at again after it.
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
            // openForWriting is the check a command makes before it asks the user for anything. It
            // has to refuse as the writes themselves do.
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
        // The second refusal is that of append, following the order of the list above.
        QVERIFY(refusals[1].startsWith(QStringLiteral("The test was not added to the log.")));
        // Showing a log must not alter a single byte of it, not even by changing its journal mode.
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
    }

    // The question counted five; three more arrive before the answer.
    void clearDeletesOnlyWhatWasCounted()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(5)).ok());
        // The count for the question and the newest id are taken in one call, so they belong to
        // the same moment.
        const auto tally = log.tally();
        QVERIFY2(tally.ok(), qPrintable(tally.error));
        QCOMPARE(tally.value.count, 5);
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(3)).ok());
        // Ids 1 to 5 were counted, and 6 to 8 arrived later with the same times and comments as
        // the first three. Only the limit on the id keeps them from being deleted.
        const auto cleared = log.clearUpTo(tally.value.newestId);
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(cleared.value.removed, 5);
        QCOMPARE(cleared.value.kept, 3);
        const auto left = TestLog(m_path).entries();
        QCOMPARE(left.value.size(), 3);
        for (const LogEntry &e : left.value)
            QVERIFY(e.id > tally.value.newestId);
        // Nothing newer: all goes.
        const auto again = log.clearUpTo(log.tally().value.newestId);
        QCOMPARE(again.value.removed, 3);
        QCOMPARE(again.value.kept, 0);
        QCOMPARE(log.count().value, 0);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // Every write of this Tidewell keeps the count exact.
    void theCountFollowsEveryWrite()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("one")).ok());
        verifyCounted(m_path, "append");
        QVERIFY(log.appendAll(sampleEntries(30)).ok());
        verifyCounted(m_path, "appendAll");
        // One entry from append and 30 from appendAll make 31. The sample entries are from 2020,
        // so with the oldest first the indexes 3 and 4 are samples.
        const QList<LogEntry> all = log.entries({LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QVERIFY(log.remove(all[3]).ok());
        verifyCounted(m_path, "remove");
        // No value as the first argument says that nothing stands under that id now. The deleted
        // entry comes back and the count goes from 30 to 31.
        QVERIFY(log.putBack(std::nullopt, all[3]).ok());
        verifyCounted(m_path, "putBack of a deleted entry");
        const LogEntry before = log.updateEntry(all[4], {all[4].id, {}, {"7.1", "70", "300", "90"}, "edited", true}).value;
        verifyCounted(m_path, "updateEntry");
        // Undo of an edit: the entry replaced in place.
        QVERIFY(log.putBack(log.entry(before.id).value, before).ok());
        verifyCounted(m_path, "putBack over the entry");
        QCOMPARE(log.count().value, 31);

        const QString backup = m_dir + QStringLiteral("/backup.sqlite");
        QVERIFY(log.backupTo(backup).ok());
        // Taken before two more entries arrive, so that the clear below has to keep those two. The
        // backup just made holds the 31.
        const qint64 newest = log.tally().value.newestId;
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(2)).ok());
        const auto cleared = log.clearUpTo(newest);
        QVERIFY2(cleared.ok() && cleared.value.kept == 2, qPrintable(cleared.error));
        verifyCounted(m_path, "Clear with entries kept");
        QCOMPARE(log.count().value, 2);

        const auto copy = log.openBackup(backup);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        // A restore replaces the log's entries: the two kept ones go and the 31 of the backup come
        // back. The counter must follow the rows and not add the two together.
        QVERIFY(log.restoreFrom(*copy.value).ok());
        verifyCounted(m_path, "restore");
        QCOMPARE(log.count().value, 31);
        QVERIFY(log.importFrom(*copy.value).ok());   // all already there
        verifyCounted(m_path, "import of a backup adding nothing");
        // The seconds since 1970 and the text name the same instant: 1,700,000,000 is
        // 2023-11-14T22:13:20Z, and 3,600 more is an hour later. Neither entry is in the log yet,
        // so both are added and 31 becomes 33.
        std::vector<tw::ImportedRow> rows{{2, 1'700'000'000, {"2023-11-14T22:13:20Z", "7.4", "81", "320", "105", "imported"}},
                                          {3, 1'700'003'600, {"2023-11-14T23:13:20Z", "7.3", "82", "330", "100", "imported"}}};
        const auto imported = log.importRows(rows);
        QVERIFY2(imported.ok() && imported.value.added == 2, qPrintable(imported.error));
        verifyCounted(m_path, "import of CSV rows");
        QCOMPARE(log.count().value, 33);
        QVERIFY(log.clear().ok());
        verifyCounted(m_path, "Clear of everything");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // Other writers: an earlier Tidewell, the sqlite3 tool. Each statement
    // runs on a connection of its own; the count stays the rows'.
    void otherWritersKeepTheCount_data()
    {
        QTest::addColumn<QStringList>("statements");
        // The two places are for naming an id: left empty, SQLite gives the next one; with "id, "
        // and "2, " the row goes in as entry 2.
        const QString insert = QStringLiteral(
            "INTO entries (%1tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
            "alkalinity_value, comment) VALUES (%2'2024-06-01T08:00:00Z', '7', '80', '350', '110', 7, 80, 350, 110, 'x')");
        QTest::newRow("insert") << QStringList{"INSERT " + insert.arg("", "")};
        // SQLite fires no delete trigger for a row that REPLACE pushes out, unless
        // recursive_triggers is on. A counter that only added on insert would say 6 here for 5
        // rows.
        QTest::newRow("insert or replace over an entry (an undo of an edit)")
            << QStringList{"INSERT OR REPLACE " + insert.arg("id, ", "2, ")};
        // There is no entry 99, so nothing is pushed out and this is a plain insert: 6 rows.
        QTest::newRow("replace of a gone id") << QStringList{"REPLACE " + insert.arg("id, ", "99, ")};
        // Entry 2 exists, so the insert breaks the primary key and is undone, together with
        // anything a trigger had already counted for it.
        QTest::newRow("insert onto a taken id, refused whole") << QStringList{"INSERT " + insert.arg("id, ", "2, ")};
        QTest::newRow("delete one") << QStringList{"DELETE FROM entries WHERE id = 3"};
        // With triggers on the table, SQLite deletes row by row instead of dropping all pages at
        // once, so each row is counted out.
        QTest::newRow("delete all") << QStringList{"DELETE FROM entries"};
        // The triggers write in the same transaction as the statements, so ROLLBACK takes back the
        // counter along with the rows.
        QTest::newRow("a transaction rolled back")
            << QStringList{"BEGIN", "DELETE FROM entries", "INSERT " + insert.arg("", ""), "ROLLBACK"};
    }
    void otherWritersKeepTheCount()
    {
        QFETCH(QStringList, statements);
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(5)).ok());
        // Opened and asked once before the others write, so the last check shows that it reads the
        // count again and does not remember 5.
        TestLog reading(m_path);
        QCOMPARE(reading.count().value, 5);
        execRaw(m_path, statements);
        verifyCounted(m_path, QTest::currentDataTag());
        QCOMPARE(reading.count().value, rawValue(m_path, "SELECT count(*) FROM entries").toLongLong());
    }

    // A log the counter is missing from or broken in: read by count(*),
    // made whole by the next write, and that write is never refused for it,
    // even by a Tidewell that had the log open before it broke.
    void aBrokenOrMissingCounterIsMadeAgain_data()
    {
        QTest::addColumn<QStringList>("breakIt");
        QTest::newRow("log of an earlier Tidewell") << QStringList();
        QTest::newRow("table dropped") << QStringList{"DROP TABLE entries_count"};
        // The counter still says 6 while 4 rows are left. The number looks healthy by itself; only
        // the missing trigger gives it away.
        QTest::newRow("a trigger dropped, then a delete")
            << QStringList{"DROP TRIGGER entries_counted_out", "DELETE FROM entries WHERE id < 3"};
        // A trigger of the right name is there, but it counts nothing. Looking for the names alone
        // would miss it.
        QTest::newRow("a trigger changed")
            << QStringList{"DROP TRIGGER entries_counted_in",
                           "CREATE TRIGGER entries_counted_in AFTER INSERT ON entries BEGIN SELECT 1; END"};
        QTest::newRow("its row gone") << QStringList{"DELETE FROM entries_count"};
        QTest::newRow("its number not a number") << QStringList{"UPDATE entries_count SET n = 'many'"};
        QTest::newRow("its number below zero") << QStringList{"UPDATE entries_count SET n = -4"};
    }
    void aBrokenOrMissingCounterIsMadeAgain()
    {
        QFETCH(QStringList, breakIt);
        // Made before the log exists or is broken. In all rows but the first it has also written
        // already, so it has seen a good counter and must notice that this has changed.
        TestLog openBefore(m_path);
        if (breakIt.isEmpty()) {
            makeUncountedLog(m_path, 6);
        } else {
            QVERIFY(openBefore.appendAll(sampleEntries(6)).ok());
            execRaw(m_path, breakIt);
        }
        const qint64 rows = rawValue(m_path, "SELECT count(*) FROM entries").toLongLong();
        // The direct count is the answer wanted whatever state the counter is in.
        QCOMPARE(TestLog(m_path).count().value, rows);
        if (breakIt.isEmpty())   // a read never makes it
            QVERIFY(!rawValue(m_path, "SELECT count(*) FROM sqlite_master WHERE name = 'entries_count'").toBool());
        // The writer is the object that was there before the break, not a fresh one that would
        // look at the file anew.
        const auto added = openBefore.append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok(), qPrintable(added.error));
        verifyCounted(m_path, "the first write");
        QCOMPARE(openBefore.count().value, rows + 1);
        // A second Tidewell finds the repaired counter and goes on with it; the four names in
        // verifyCounted show that it does not add a second set.
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("and a fresh one")).ok());
        verifyCounted(m_path, "a write of another Tidewell");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // Clear's safety copy, begun while the question is read: used as it is
    // when nothing changed since it read the log, made again when another
    // Tidewell changed it meanwhile, so it holds what the clear removes.
    void clearKeepsACopyOfWhatItRemoves_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing changed") << "";
        QTest::newRow("an entry edited elsewhere") << "edit";
        QTest::newRow("an entry added elsewhere") << "add";
        QTest::newRow("copy begun only after Yes") << "late";
    }
    void clearKeepsACopyOfWhatItRemoves()
    {
        QFETCH(QString, meanwhile);
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(50)).ok());
        const auto tally = log.tally();
        // This gives only a name. The file appears when the copy is made.
        const QString path = log.safetyCopyPath(tw::kBeforeClear);
        tw::LogSafetyCopy copy(m_path, path);
        // In the "late" row the copy is handed over without being started, so clearUpTo has to see
        // to it that it is made.
        if (meanwhile != QLatin1String("late")) {
            copy.start();
            QVERIFY(copy.wait());
        }
        if (meanwhile == QLatin1String("edit"))
        {
            TestLog other(m_path);
            // With 50 entries this is entry 47, one that the clear removes. A copy begun before
            // the edit holds its old comment and is out of date.
            QVERIFY(other.updateComment(other.entry(tally.value.newestId - 3).value, QStringLiteral("edited elsewhere")).ok());
        }
        if (meanwhile == QLatin1String("add"))
            QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("added elsewhere")).ok());
        // Read after the change, so the copy is measured by the log as it stands when the clear
        // begins.
        const QStringList before = sortedComments(m_path);
        // The function is asked now and then while the copy is made; true means go on.
        const auto cleared = log.clearUpTo(tally.value.newestId, &copy, [] { return true; });
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(cleared.value.removed, 50);
        // The added entry has id 51, above the newest one counted, so it stays in the log. It is
        // in the copy all the same, since the copy is of the whole log.
        QCOMPARE(cleared.value.kept, meanwhile == QLatin1String("add") ? 1 : 0);
        QCOMPARE(sortedComments(path), before);
        QCOMPARE(logFiles(path), QStringList{path});
        QCOMPARE(integrityCheck(path), QStringLiteral("ok"));
        QCOMPARE(halfMadeFiles(m_dir), QStringList());
        verifyCounted(m_path, "Clear with its copy");
    }

    // A copy stopped (Cancel) or cut short by the disk at any moment of a
    // Clear: the log as it was, and neither a copy nor a half copy left.
    void aClearWhoseCopyFailsChangesNothing_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("stopped") << false;
        QTest::newRow("disk full") << true;
    }
    void aClearWhoseCopyFailsChangesNothing()
    {
        QFETCH(bool, diskFull);
        TestLog log(m_path);
        // Enough entries that the copy is still being made when the first question comes.
        QVERIFY(log.appendAll(sampleEntries(20000)).ok());
        const QStringList before = sortedComments(m_path);
        const QString path = log.safetyCopyPath(tw::kBeforeClear);
        tw::LogResult<tw::LogCleared> cleared;
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        {
            tw::LogSafetyCopy copy(m_path, path);
            copy.start();
            if (diskFull) {
                // Going over the file-size limit raises SIGXFSZ, which ends the process by
                // default. Ignored, the write fails with an error instead, as on a full disk.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit tight = old;
                // Half the size of the log cannot hold a copy of it. Only the soft limit is
                // lowered, because an ordinary process may raise that one again up to the hard
                // limit.
                tight.rlim_cur = rlim_t(QFileInfo(m_path).size() / 2);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
            }
            // Stopped at the first ask, long before the copy can be whole.
            cleared = log.clearUpTo(log.tally().value.newestId, &copy, [&] { return diskFull; });
            // Put back before anything is checked, since the checks below open the log again. The
            // copy object ends with this block, so whatever it clears away is gone when the files
            // are listed.
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        QVERIFY(!cleared.ok());
        QVERIFY2(cleared.error.contains(diskFull ? QStringLiteral("could not be kept at") : QStringLiteral("stopped")),
                 qPrintable(cleared.error));
        if (diskFull)
            QVERIFY2(cleared.error.contains(QStringLiteral("full")), qPrintable(cleared.error));
        QCOMPARE(sortedComments(m_path), before);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(halfMadeFiles(m_dir), QStringList());
        verifyCounted(m_path, "a Clear refused");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    void clearGivesTheSpaceBack()
    {
        TestLog log(m_path);
        // Each comment has 212 characters, so 20,000 of them take more than 4.2 million bytes.
        // These may be in the database or still in the -wal file, and the sizes are therefore
        // added.
        QVERIFY(log.appendAll(sampleEntries(20000, 200)).ok());
        QVERIFY(QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size() > 4'000'000);
        const auto cleared = log.clearUpTo(log.tally().value.newestId);
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(cleared.value.removed, 20000);
        // Soon after, without waiting in the command.
        const auto size = [&] {
            return QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
        };
        // The space comes back after clearUpTo has returned, so the size is asked again and again
        // for up to 10 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(size() < 200'000, qPrintable(QString::number(size())), 10000);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        // Ids still are never reused.
        QVERIFY(log.append(kReadings, {}).value > 20000);
    }

    // Four Tidewells make a log that is not there yet, all at once.
    void severalProcessesMakeTheLogAtOnce()
    {
        // Whether the four really meet while the file is being made is a matter of luck, so it is
        // tried eight times, each from an empty folder.
        for (int round = 0; round < 8; ++round) {
            QFile::remove(m_path);
            for (const QString &f : logFiles(m_path))
                QFile::remove(f);
            std::vector<std::unique_ptr<QProcess>> probes;
            for (int p = 0; p < 4; ++p) {
                probes.push_back(std::make_unique<QProcess>());
                // All four are started before any is waited for; otherwise the first would make
                // the log alone. 4 times 20 gives the 80 entries below.
                startProbe(*probes.back(), {"append", m_path, "20", QStringLiteral("P%1").arg(p)});
            }
            for (auto &p : probes) {
                QVERIFY(p->waitForFinished(60000));
                const QByteArray err = p->readAllStandardError();
                QVERIFY2(p->exitCode() == 0, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(err))));
                // A NOTICE means that a probe set a file aside, here one that another probe was
                // still making.
                QVERIFY2(!err.contains("NOTICE"), err.constData());
            }
            QCOMPARE(storedComments(m_path).size(), 80);
            QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        }
    }

    void aFolderInTheLogsPlace()
    {
        QVERIFY(QDir().mkpath(m_path));
        TestLog log(m_path);
        // All the ways in are tried: opening, reading and writing. This is a fault even for
        // reading, unlike a log that is simply not there.
        const QList<tw::LogStatus> results{log.openForReading(), log.count(), log.entries(),
                                           log.openForWriting(), log.append(kReadings, {})};
        for (const tw::LogStatus &st : results) {
            QVERIFY(!st.ok());
            QVERIFY2(st.error.contains(QStringLiteral("a folder is in the way"), Qt::CaseInsensitive),
                     qPrintable(st.error));
            QVERIFY2(st.error.contains(m_path), qPrintable(st.error));
        }
        // The folder is left alone and not moved aside as a damaged file would be.
        QVERIFY(QFileInfo(m_path).isDir());
    }

    // A relative XDG_DATA_HOME is ignored, as the XDG rule says; without a
    // home folder no place for the log is known, and every command says so.
    void placeOfTheLog_data()
    {
        QTest::addColumn<QByteArray>("home");          // "-": unset
        QTest::addColumn<QByteArray>("xdgDataHome");   // "-": unset
        QTest::addColumn<QString>("expected");         // empty: no place
        const QByteArray home = qgetenv("HOME");
        // Qt appends the organization and the application name, both Tidewell, hence the name
        // twice.
        const QString fromHome = QString::fromLocal8Bit(home) + QStringLiteral("/.local/share/Tidewell/Tidewell/tidewell-log.sqlite");
        QTest::newRow("home") << home << QByteArray("-") << fromHome;
        QTest::newRow("absolute XDG_DATA_HOME") << home << QByteArray("/srv/pool-data")
                                                << QStringLiteral("/srv/pool-data/Tidewell/Tidewell/tidewell-log.sqlite");
        QTest::newRow("relative XDG_DATA_HOME ignored") << home << QByteArray("data/here") << fromHome;
        // Set but empty is a case apart from unset, which is why unset needs the mark "-" in this
        // table.
        QTest::newRow("empty XDG_DATA_HOME") << home << QByteArray("") << fromHome;
        QTest::newRow("HOME unset") << QByteArray("-") << QByteArray("-") << QString();
        QTest::newRow("HOME relative") << QByteArray("somewhere") << QByteArray("-") << QString();
        QTest::newRow("HOME unset, relative XDG_DATA_HOME") << QByteArray("-") << QByteArray("data") << QString();
    }
    void placeOfTheLog()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QString, expected);
        const QByteArray oldHome = qgetenv("HOME");
        // The guard puts HOME back and turns the test mode on again even when a check fails, since
        // the tests that follow take their folders from them.
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qunsetenv("XDG_DATA_HOME");
            QStandardPaths::setTestModeEnabled(true);
        });
        // The test mode has folders of its own and would hide what the two variables do. While it
        // is off, a path that is found is a real one, so the test only asks for it and writes
        // nothing there.
        QStandardPaths::setTestModeEnabled(false);
        for (const auto &[name, value] : {std::pair{"HOME", home}, std::pair{"XDG_DATA_HOME", xdgDataHome}}) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        const QString path = TestLog::defaultPath();
        QCOMPARE(path, expected);
        if (expected.isEmpty()) {
            // With an empty path no command may fall back on a file in the current folder: each
            // one, reading too, has to refuse.
            TestLog log(path);
            const QList<tw::LogStatus> results{log.openForReading(), log.count(),
                                               log.openForWriting(), log.append(kReadings, {}),
                                               log.clear()};
            for (const tw::LogStatus &st : results) {
                QVERIFY(!st.ok());
                QVERIFY2(st.error.contains(QStringLiteral("No place for the test log is known")),
                         qPrintable(st.error));
            }
        }
    }

    // A row loop that stops at a damaged page reports it; it never passes
    // the rows before it off as the whole log.
    void aReadThatFailsPartWayIsAnError()
    {
        {
            TestLog log(m_path);
            QVERIFY(log.appendAll(sampleEntries(400, 400)).ok());
        }
        // The damage is some way into the table, so a read gets good rows first and fails after
        // them.
        QVERIFY(damageTablePage(m_path, 0.6));
        TestLog log(m_path);
        const auto oldest = log.entries({LogColumn::TestedAt, Qt::AscendingOrder});
        // An error is wanted even though some entries may have been read; the message shows how
        // many were passed off as the log.
        QVERIFY2(!oldest.ok(), qPrintable(QStringLiteral("%1 entries").arg(oldest.value.size())));
        QVERIFY2(oldest.error.contains(QStringLiteral("damaged")), qPrintable(oldest.error));
        QVERIFY(oldest.error.contains(m_path));
        bool failed = false;
        std::optional<tw::LogCursor> after;
        int rows = 0;
        // 400 entries at 50 a page take about 8 pages. The bound of 100 is there only in case the
        // cursor does not move.
        for (int guard = 0; guard < 100 && !failed; ++guard) {
            const auto page = log.page({LogColumn::TestedAt, Qt::AscendingOrder}, after, 50);
            // The failure may come on any page: those before the damage are good and are given
            // without an error.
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
        // The name must end in the digits of date and time, so a -wal or -shm file that went along
        // is not counted as a second one.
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
            // 32,000 comments of 312 characters are nearly 10 million bytes, which is above the
            // 8,388,608 asked for below.
            for (int i = 0; i < 4; ++i)
                QVERIFY(log.appendAll(sampleEntries(8000, 300)).ok());
        }
        QVERIFY(QFileInfo(m_path).size() > 8 * 1024 * 1024);
        QVERIFY(damageTablePage(m_path, 0.5));
        TestLog log(m_path);
        // The page is already damaged, yet opening succeeds with no notice: the scan has not been
        // waited for.
        const auto ready = log.openForWriting();
        QVERIFY2(ready.ok() && ready.notice.isEmpty(), qPrintable(ready.error + ready.notice));
        QString notice;   // each open tells it once
        // A notice is given by one open only and the condition is evaluated many times. Adding the
        // texts up keeps a notice that came on a round before the last look.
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
        // Opening succeeds: with the garbage out of the way there is no log, and that is an empty
        // one.
        QVERIFY(opened.ok());
        QVERIFY(opened.notice.contains(QStringLiteral("damaged-")));
        QCOMPARE(log.count().value, 0);
        // Set aside; the fresh file comes with the first write.
        QVERIFY(!QFileInfo::exists(m_path));
    }

    void emptyFileIsANewLogNotADamagedOne()
    {
        // SQLite itself takes a file of no bytes for an empty database, as one left by a process
        // that had only opened it.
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
        // A new log has version 1, so 7 stands for a schema this Tidewell does not know. The
        // tables are still those of a log, so it is shown and not set aside.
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
        // The first and the last refusal are those of append and clear; each names its own
        // command.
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
        // The limit is for each file, so it is set by the larger of the two. With 16 KiB more,
        // what is there stays within it, but a comment of 200 KiB cannot be written.
        const qint64 largest = std::max(QFileInfo(m_path).size(),
                                        QFileInfo(m_path + QStringLiteral("-wal")).size());
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tight = old;
        tight.rlim_cur = rlim_t(largest + 16 * 1024);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const auto added = log.append(kReadings, QString(200 * 1024, QLatin1Char('w')));
        // Raised again before the first check, because a failed check returns and would leave the
        // limit in force for the tests that follow.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, SIG_DFL);

        QVERIFY(!added.ok());
        QVERIFY2(added.error.startsWith(QStringLiteral("The test was not added to the log.")),
                 qPrintable(added.error));
        QVERIFY2(added.error.contains(QStringLiteral("full")), qPrintable(added.error));
        QVERIFY(added.error.contains(m_path));
        // Asked both of the object that failed and of a fresh one: the half-written entry must
        // neither be seen nor be in the way.
        QCOMPARE(log.count().value, 1);
        QCOMPARE(TestLog(m_path).count().value, 1);
        // With room again, the log goes on.
        QVERIFY(log.append(kReadings, QStringLiteral("after")).ok());
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(storedComments(m_path).values(), (QStringList{"before", "after"}));
    }

    void waitsForAnotherWriterThenGivesUpPolitely()
    {
        QVERIFY(TestLog(m_path).append(kReadings, {}).ok());
        {
            QProcess holder;
            startProbe(holder, {"hold", m_path, "1200"});
            QVERIFY(holder.waitForReadyRead(5000));
            QElapsedTimer timer;
            timer.start();
            const auto added = TestLog(m_path).append(kReadings, QStringLiteral("waited"));
            QVERIFY2(added.ok(), qPrintable(added.error));
            // The probe holds the log for 1200 ms, a part of which has passed when the clock
            // starts. More than 500 shows that the append waited and did not slip past.
            QVERIFY(timer.elapsed() > 500);
            QVERIFY(holder.waitForFinished(10000));
        }
        {
            QProcess holder;
            startProbe(holder, {"hold", m_path, "3000"});
            QVERIFY(holder.waitForReadyRead(5000));
            // The option is how long to wait for another writer, 300 ms here against a hold of
            // 3000, so the refusal comes while the log is still held.
            TestLog impatient(m_path, TestLog::Options{300});
            const auto added = impatient.append(kReadings, QStringLiteral("refused"));
            QVERIFY(!added.ok());
            QVERIFY2(added.error.contains(QStringLiteral("busy")), qPrintable(added.error));
            QVERIFY(holder.waitForFinished(10000));
        }
        // The first entry and the one that waited; the refused one is not there.
        QCOMPARE(TestLog(m_path).count().value, 2);
    }

    void twoProcessesAppendAtOnce_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("existing log") << false;
        QTest::newRow("first use, both at once") << true;
    }
    void twoProcessesAppendAtOnce()
    {
        QFETCH(bool, fresh);
        if (!fresh)
            QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("seed")).ok());
        QProcess a, b;
        startProbe(a, {"append", m_path, "150", "A"});
        startProbe(b, {"append", m_path, "150", "B"});
        TestLog here(m_path);
        // This process is the third writer, competing with the two probes. Each append has to wait
        // its turn and succeed.
        for (int i = 0; i < 40; ++i) {
            const auto added = here.append(kReadings, QStringLiteral("C-%1").arg(i));
            QVERIFY2(added.ok(), qPrintable(added.error));
            QVERIFY2(added.notice.isEmpty(), qPrintable(added.notice));
        }
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(60000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitCode() == 0 && !err.contains("NOTICE"), err.constData());
        }
        const QMap<qint64, QString> stored = storedComments(m_path);
        // None of them took another's half-made file for a damaged one.
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}), QStringList());
        // 150 and 150 from the probes and 40 from here are 340, and one more where the log was
        // seeded.
        QCOMPARE(stored.size(), 340 + (fresh ? 0 : 1));
        const QMap<qint64, QString> confirmedA = confirmedBy(a.readAllStandardOutput());
        const QMap<qint64, QString> confirmedB = confirmedBy(b.readAllStandardOutput());
        QCOMPARE(confirmedA.size(), 150);
        QCOMPARE(confirmedB.size(), 150);
        // What a probe was told is stored must be there under the id it was given, with its own
        // text and not that of another writer.
        for (const auto *confirmed : {&confirmedA, &confirmedB})
            for (auto it = confirmed->begin(); it != confirmed->end(); ++it)
                QCOMPARE(stored.value(it.key()), it.value());
        // Each writer numbers its comments under its own letter, so a set smaller than the map
        // would mean an entry stored twice.
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
        verifyCounted(m_path, "three processes appending");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // Each dated copy beside the log is whole; only the newest few stay.
    void safetyCopiesKeepTheNewestFew()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(3)).ok());
        QStringList made;
        // Two more than are kept, so that the oldest two have to go.
        for (int i = 0; i < tw::kSafetyCopiesKept + 2; ++i) {
            made << log.safetyCopyPath(tw::kBeforeClear);
            QVERIFY(!QFileInfo::exists(made.last()));
            const tw::LogStatus kept = log.keepSafetyCopy(made.last(), tw::kBeforeClear);
            QVERIFY2(kept.ok(), qPrintable(kept.error));
            QTest::qWait(5);   // told apart by their times
        }
        const QStringList left =
            QDir(m_dir).entryList({QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files);
        QCOMPARE(left.size(), tw::kSafetyCopiesKept);
        // Together with the count above, this shows that the ones removed were the first two and
        // not just any two.
        for (const QString &path : made.mid(2))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // A copy is one file, no journal beside it, and holds the log.
        QCOMPARE(logFiles(made.last()), QStringList{made.last()});
        QCOMPARE(rawValue(made.last(), "SELECT count(*) FROM entries").toInt(), 3);
        QCOMPARE(integrityCheck(made.last()), QStringLiteral("ok"));
    }

    // A copy stopped part way (Cancel) leaves no file and no half file, and
    // a file it would have replaced as it was.
    void aStoppedCopyLeavesNothingBehind()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(20000)).ok());
        const QString target = m_dir + QStringLiteral("/backup.sqlite");
        int asked = 0;
        // False when first asked and true from then on, so the work is stopped after it has begun.
        // The functions passed below answer with its opposite, since for them true means go on.
        // `asked` has to be set back to 0 before each use.
        const auto stop = [&] { return ++asked > 1; };
        const auto stopped = log.backupTo(target, [&] { return !stop(); });
        // Being stopped by the user is not an error: the result is ok and says `stopped`.
        QVERIFY2(stopped.ok() && stopped.value.stopped, qPrintable(stopped.error));
        QVERIFY(!QFileInfo::exists(target));
        writeBytes(target, "an older backup");
        asked = 0;
        QVERIFY(log.backupTo(target, [&] { return !stop(); }).value.stopped);
        QCOMPARE(fileBytes(target), QByteArray("an older backup"));
        QVERIFY(QFile::remove(target));

        const auto made = log.backupTo(target, [] { return true; });
        QVERIFY2(made.ok() && !made.value.stopped, qPrintable(made.error));
        QCOMPARE(made.value.entries, 20000);
        asked = 0;
        const auto opened = log.openBackup(target, [&] { return !stop(); });
        // A stopped opening has no error either, but there is no backup in the result, so callers
        // have to look at both.
        QVERIFY(opened.ok() && !opened.value);
        QCOMPARE(halfMadeFiles(m_dir),
                 QStringList());

        // A restore stopped part way leaves the log as it was.
        const auto copy = log.openBackup(target);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        // An entry the backup does not hold: had the restore gone through, or half through, the
        // comparison below would show it.
        QVERIFY(log.append(kReadings, QStringLiteral("after the backup")).ok());
        const QMap<qint64, QString> before = storedComments(m_path);
        asked = 0;
        const auto restored = log.restoreFrom(*copy.value, [&] { return !stop(); });
        QVERIFY2(restored.ok() && restored.value.stopped, qPrintable(restored.error));
        QCOMPARE(storedComments(m_path), before);
        // And so does an import.
        QVERIFY(TestLog(m_path).clear().ok());
        asked = 0;
        const auto imported = log.importFrom(*copy.value, [&] { return !stop(); });
        QVERIFY2(imported.ok() && imported.value.stopped, qPrintable(imported.error));
        QCOMPARE(TestLog(m_path).count().value, 0);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    // Restores and imports, killed (SIGKILL) at any moment: the log is the
    // one before or the one after, whole, never a mixture.
    void killedWhileRestoringOrImportingIsOneOrTheOther_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("clear");   // Clear with its safety copy, not an import
        QTest::newRow("importing a backup") << false << false;
        QTest::newRow("importing a CSV file") << true << false;
        QTest::newRow("clearing, a copy kept first") << false << true;
    }
    void killedWhileRestoringOrImportingIsOneOrTheOther()
    {
        QFETCH(bool, csv);
        QFETCH(bool, clear);
        const QList<LogEntry> a = taggedEntries("A", 300, QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC));
        const QList<LogEntry> b = taggedEntries("B", 200, QDateTime(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC));
        // The child goes back to this backup again and again, so the log is brought to the 300 A
        // entries before each import or clear.
        const QString backupA = m_dir + QStringLiteral("/a.sqlite");
        const QString source = m_dir + (csv ? QStringLiteral("/b.csv") : QStringLiteral("/b.sqlite"));
        {
            TestLog log(m_path);
            QVERIFY(log.appendAll(a).ok());
            QVERIFY(log.backupTo(backupA).ok());
        }
        if (csv) {
            // The CSV is written with the program's own functions, so quoting and the header are
            // as the import expects them.
            std::string text;
            tw::appendCsvHeader(text);
            for (const LogEntry &e : b)
                tw::appendCsvRecord(text, {e.testedAt.toString(Qt::ISODate).toStdString(), "7.4", "81",
                                           "320", "105", e.comment.toStdString()});
            writeBytes(source, QByteArray::fromStdString(text));
        } else {
            // The B entries get a log of their own, so that the log under test holds only the A
            // entries at the start.
            TestLog other(m_dir + QStringLiteral("/b-log.sqlite"));
            QVERIFY(other.appendAll(b).ok());
            QVERIFY(other.backupTo(source).ok());
        }
        const QStringList before = sortedComments(m_path);
        QStringList after = before;
        for (const LogEntry &e : b)
            after << e.comment;
        after.sort();
        // The log after a clear is empty, and after an import it has 300 and 200 entries. These
        // and `before` are the only states allowed.
        if (clear)
            after.clear();

        int restores = 0, imports = 0;
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            QProcess child;
            startProbe(child, clear ? QStringList{"restore-clear-loop", m_path, backupA}
                                    : QStringList{"restore-import-loop", m_path, backupA, source});
            // Between 30 and 399 ms, so that the kill falls on a different step each time:
            // starting, restoring, copying or committing.
            QTest::qWait(random->bounded(30, 400));
            child.kill();   // SIGKILL
            child.waitForFinished(10000);
            const QByteArray out = child.readAllStandardOutput();
            restores += int(out.count("OK restore"));
            imports += int(out.count(clear ? "OK clear" : "OK import"));
            // A child that ended by itself met an error in its loop, and its message is shown.
            // Only one ended by the signal counts.
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());
            QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
            const QStringList stored = sortedComments(m_path);
            QVERIFY2(stored == before || stored == after,
                     qPrintable(QStringLiteral("round %1: %2 entries, a mixture").arg(round).arg(stored.size())));
            verifyCounted(m_path, "a killed restore, import or clear");
            // An empty log can only come from a committed clear, so here the newest copy has to be
            // there and hold all of A.
            if (clear && stored.isEmpty()) {
                // The copy was whole on disk before the clear committed.
                const QStringList copies = QDir(m_dir).entryList(
                    {QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files, QDir::Time);
                QVERIFY(!copies.isEmpty());
                QCOMPARE(sortedComments(m_dir + QLatin1Char('/') + copies.first()), before);
            }
        }
        qInfo("%d restores and %d %s committed over 20 killed rounds", restores, imports,
              clear ? "clears" : "imports");
        // More than 20 of each over 20 rounds means more than one a round on average, so the kills
        // did fall among finished work and not all before it began.
        QVERIFY2(restores > 20 && imports > 20, "too few restores and imports to prove anything");
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}).size(), 0);
        // The log takes writes as before.
        const auto added = TestLog(m_path).append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
    }

    // Four Tidewells appending, killed at once (SIGKILL) at any moment; the
    // first rounds of a new log while it is being made (0-40 ms after start).
    void killedWhileAppendingLosesNothingConfirmed_data()
    {
        QTest::addColumn<bool>("creation");
        QTest::newRow("while appending") << false;
        QTest::newRow("while the log is made") << true;
    }
    void killedWhileAppendingLosesNothingConfirmed()
    {
        QFETCH(bool, creation);
        QMap<qint64, QString> confirmed;
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            // Each round begins without a log, and what was confirmed in the last one went with
            // it. In the other row the log and the confirmed entries grow from round to round.
            if (creation) {
                for (const QString &f : logFiles(m_path))
                    QFile::remove(f);
                confirmed.clear();
            }
            std::vector<std::unique_ptr<QProcess>> children;
            for (int p = 0; p < 4; ++p) {
                children.push_back(std::make_unique<QProcess>());
                // Round and process in the tag keep the comments of all rounds apart.
                startProbe(*children.back(), {"append-loop", m_path, QStringLiteral("R%1P%2").arg(round).arg(p)});
            }
            QTest::qWait(creation ? random->bounded(0, 41) : random->bounded(20, 300));
            // All are killed before any is waited for, so no child goes on writing quietly after
            // the others are gone.
            for (auto &child : children)
                child->kill();   // SIGKILL
            for (auto &child : children) {
                child->waitForFinished(10000);
                confirmed.insert(confirmedBy(child->readAllStandardOutput()));
                // A child that stopped on its own was refused something.
                const QByteArray err = child->readAllStandardError();
                QVERIFY2(child->exitStatus() == QProcess::CrashExit, err.constData());
                QVERIFY2(!err.contains("NOTICE"), err.constData());
            }
            if (creation) {
                // Whatever the moment, the log works at once and nothing is set aside.
                const auto added = TestLog(m_path).append(kReadings, QStringLiteral("after-%1").arg(round));
                QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
                QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
            }

            const QMap<qint64, QString> stored = storedComments(m_path);
            // Only this direction is checked. An entry may be stored but not confirmed, when the
            // kill came between the commit and the printed line.
            for (auto it = confirmed.begin(); it != confirmed.end(); ++it)
                QVERIFY2(stored.value(it.key()) == it.value(),
                         qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(it.value())));
            // In an early round the children may be killed before any of them has made the log.
            if (QFileInfo::exists(m_path))
                verifyCounted(m_path, "four killed appenders");
        }
        qInfo("%d entries confirmed over 20 rounds of 4 killed children", int(confirmed.size()));
        // The row that makes the log anew forgets its confirmed entries each round and may end
        // with few, so the lower limit is not for it.
        QVERIFY2(creation || confirmed.size() > 20, "the children confirmed too few entries to prove anything");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        // Nothing was taken for damage, and the log takes writes as before.
        const auto added = TestLog(m_path).append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}).size(), 0);
    }
};

int main(int argc, char *argv[])
{
    // Set before anything asks for a standard folder, so that no test can reach the user's own
    // log.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    // These two names are the two folders in the log's default path, which
    // defaultPathIsInTheDataFolder and placeOfTheLog expect.
    QCoreApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QCoreApplication::setApplicationName(QStringLiteral("Tidewell"));
    TestTestLog tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_testlog.moc"
