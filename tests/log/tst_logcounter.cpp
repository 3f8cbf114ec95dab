// The count of entries the log keeps in a table of its own, kept by
// triggers: exact after every write of this Tidewell and of other writers
// (an earlier Tidewell, the sqlite3 tool), read by count(*) and made again
// when it is missing or broken.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include "core/CsvImport.h"

#include <QTest>

using tw::LogColumn;
using tw::LogEntry;
using tw::TestLog;
using namespace tw::test;

namespace {

// A log as an earlier Tidewell made it, before the entries were counted.
void makeUncountedLog(const QString &path, int entries)
{
    // Schema version 1 has the entries table and its indexes but neither entries_count nor its
    // triggers, so a TestLog opening this file finds no stored count.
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
    // No id is given, so SQLite numbers the rows itself. The argument fills both the day and the
    // comment, and i % 9 + 1 keeps the day to one digit behind the written 0: i = 0 gives
    // 2024-06-01, i = 8 gives 2024-06-09, i = 9 starts again at 01.
    for (int i = 0; i < entries; ++i)
        sql << QStringLiteral("INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
                              "temp_value, calcium_value, alkalinity_value, comment) VALUES "
                              "('2024-06-0%1T08:00:00Z', '7.5', '80', '350', '110', 7.5, 80, 350, 110, 'old %1')")
                   .arg(i % 9 + 1);
    execRaw(path, sql);
}

} // namespace

// Each test writes to the log at m_path, through TestLog or by raw SQL, then has verifyCounted
// check the file. The exact totals rely on that log starting with no entries.
class TestLogCounter : public LogFileTest {
    Q_OBJECT

private slots:
    // Every write of this Tidewell keeps the count exact.
    void theCountFollowsEveryWrite()
    {
        TestLog log(m_path);
        // The total from here: 1, then 31 with the thirty samples, 30 after the removal, 31 once
        // the entry is put back. The edit and its undo leave it at 31.
        QVERIFY(log.append(kReadings, QStringLiteral("one")).ok());
        verifyCounted(m_path, "append");
        QVERIFY(log.appendAll(sampleEntries(30)).ok());
        verifyCounted(m_path, "appendAll");
        // This list is read once, before the changes, so all[3] still holds the whole entry after
        // its row is deleted and can be put back from it.
        const QList<LogEntry> all = log.entries({LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QVERIFY(log.remove(all[3]).ok());
        verifyCounted(m_path, "remove");
        // The first argument is the entry as it stands now. The row was just deleted, so there is
        // none, while the undo of the edit below passes the entry it replaces.
        QVERIFY(log.putBack(std::nullopt, all[3]).ok());
        verifyCounted(m_path, "putBack of a deleted entry");
        const LogEntry before = log.updateEntry(all[4], {all[4].id, {}, {"7.1", "70", "300", "90"}, "edited", true}).value;
        verifyCounted(m_path, "updateEntry");
        // Undo of an edit: the entry replaced in place.
        QVERIFY(log.putBack(log.entry(before.id).value, before).ok());
        verifyCounted(m_path, "putBack over the entry");
        QCOMPARE(log.count().value, 31);

        // Taken while the log holds 31 entries; the restore further down expects that number back.
        const QString backup = m_dir + QStringLiteral("/backup.sqlite");
        QVERIFY(log.backupTo(backup).ok());
        // The newest id must be read before the next two entries are added. They then lie beyond
        // the limit given to clearUpTo, so of 33 rows 31 go and 2 are kept.
        const qint64 newest = log.tally().value.newestId;
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(2)).ok());
        const auto cleared = log.clearUpTo(newest);
        QVERIFY2(cleared.ok() && cleared.value.kept == 2, qPrintable(cleared.error));
        verifyCounted(m_path, "Clear with entries kept");
        QCOMPARE(log.count().value, 2);

        const auto copy = log.openBackup(backup);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        // A restore replaces what the log holds: the two kept entries go and the backup's 31 come,
        // not 33 together.
        QVERIFY(log.restoreFrom(*copy.value).ok());
        verifyCounted(m_path, "restore");
        QCOMPARE(log.count().value, 31);
        QVERIFY(log.importFrom(*copy.value).ok());   // all already there
        verifyCounted(m_path, "import of a backup adding nothing");
        // The seconds and the text must name the same moment: 1,700,000,000 is
        // 2023-11-14T22:13:20Z, and the second row is 3600 seconds later. Both rows are new to the
        // log, so 31 becomes 33.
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
        // %1 and %2 put an id column and its value in front, or nothing, in which case SQLite
        // picks the id.
        const QString insert = QStringLiteral(
            "INTO entries (%1tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
            "alkalinity_value, comment) VALUES (%2'2024-06-01T08:00:00Z', '7', '80', '350', '110', 7, 80, 350, 110, 'x')");
        QTest::newRow("insert") << QStringList{"INSERT " + insert.arg("", "")};
        // One row goes and one comes, so five stay five. SQLite runs delete triggers for a row
        // that REPLACE pushes out only when recursive_triggers is on, so counting plain inserts
        // and deletes could give 6 here.
        QTest::newRow("insert or replace over an entry (an undo of an edit)")
            << QStringList{"INSERT OR REPLACE " + insert.arg("id, ", "2, ")};
        QTest::newRow("replace of a gone id") << QStringList{"REPLACE " + insert.arg("id, ", "99, ")};
        // The primary key refuses the row, and whatever a trigger did within the failed statement
        // is undone with it: the count stays 5.
        QTest::newRow("insert onto a taken id, refused whole") << QStringList{"INSERT " + insert.arg("id, ", "2, ")};
        QTest::newRow("delete one") << QStringList{"DELETE FROM entries WHERE id = 3"};
        // SQLite empties a table without visiting its rows only when it has no triggers, so here
        // the delete trigger still runs for each of the five.
        QTest::newRow("delete all") << QStringList{"DELETE FROM entries"};
        // The count lives in the same database as the rows, so ROLLBACK takes both back: 5, 0, 1,
        // then 5 again.
        QTest::newRow("a transaction rolled back")
            << QStringList{"BEGIN", "DELETE FROM entries", "INSERT " + insert.arg("", ""), "ROLLBACK"};
    }

    void otherWritersKeepTheCount()
    {
        QFETCH(QStringList, statements);
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(5)).ok());
        TestLog reading(m_path);
        // Counting once before the outside write means a number remembered by this TestLog would
        // show up as stale in the last comparison.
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
        // The delete is what makes the number wrong: two rows go uncounted, leaving 4 rows against
        // a stored 6.
        QTest::newRow("a trigger dropped, then a delete")
            << QStringList{"DROP TRIGGER entries_counted_out", "DELETE FROM entries WHERE id < 3"};
        // The trigger keeps its name but counts nothing, so looking for the name alone would not
        // find the damage.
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
        // Made before the log is broken. Except in the uncounted case, it also writes the six
        // entries while the counter is still whole, and it must notice the damage at its next
        // write.
        TestLog openBefore(m_path);
        if (breakIt.isEmpty()) {
            makeUncountedLog(m_path, 6);
        } else {
            QVERIFY(openBefore.appendAll(sampleEntries(6)).ok());
            execRaw(m_path, breakIt);
        }
        // Taken after the damage, as the rows are the truth here: 4 where two were deleted, 6
        // otherwise.
        const qint64 rows = rawValue(m_path, "SELECT count(*) FROM entries").toLongLong();
        QCOMPARE(TestLog(m_path).count().value, rows);
        if (breakIt.isEmpty())   // a read never makes it
            QVERIFY(!rawValue(m_path, "SELECT count(*) FROM sqlite_master WHERE name = 'entries_count'").toBool());
        const auto added = openBefore.append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok(), qPrintable(added.error));
        verifyCounted(m_path, "the first write");
        QCOMPARE(openBefore.count().value, rows + 1);
        // A second write, through a new TestLog, shows that the counter made again goes on
        // counting and was not just set right once.
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("and a fresh one")).ok());
        verifyCounted(m_path, "a write of another Tidewell");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }
};

TIDEWELL_LOG_TEST_MAIN(TestLogCounter)

#include "tst_logcounter.moc"
