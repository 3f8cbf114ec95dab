// The test log's storage on real files: what goes in comes out exactly,
// in every order the window sorts by and page by page; edits, deletes and
// ids never reused; each TestLog its own connection, writing to the file
// that is there now; and where the log lives.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTest>

using tw::LogColumn;
using tw::LogEntry;
using tw::LogSort;
using tw::TestLog;
using namespace tw::test;

namespace {

// Keeps the order and any repeats of the entries, so comparing two id lists checks in one step
// which entries came, in what order, and that none came twice.
QList<qint64> idsOf(const QList<LogEntry> &entries)
{
    QList<qint64> ids;
    for (const LogEntry &e : entries)
        ids << e.id;
    return ids;
}

} // namespace

// The slots count on finding no log at m_path when they start: a refused append, for one, must
// leave a count of 0. Slots with a _data partner run once for each of its rows, so this holds for
// every row as well.
class TestLogStorage : public LogFileTest {
    Q_OBJECT

private slots:
    void defaultPathIsInTheDataFolder()
    {
        QCOMPARE(TestLog::defaultPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                     + QStringLiteral("/tidewell-log.sqlite"));
        // Test mode makes QStandardPaths answer with folders kept apart from the user's own data,
        // so a log opened at the default path here would not be the real one.
        QVERIFY(QStandardPaths::isTestModeEnabled());
    }

    void readingCreatesNothing()
    {
        // Two folder levels are missing above the file, so the first write has to make the whole
        // path and not just the last folder.
        const QString deep = m_dir + QStringLiteral("/not/yet/tidewell-log.sqlite");
        TestLog log(deep);
        const auto counted = log.count();
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        QCOMPARE(counted.value, 0);
        QVERIFY(log.entries().value.isEmpty());
        // Looking for the topmost missing folder is enough: anything made further down would have
        // needed it first.
        QVERIFY(!QFileInfo::exists(m_dir + QStringLiteral("/not")));
        QVERIFY(log.append(kReadings, {}).ok());
        QCOMPARE(log.count().value, 1);
    }

    void commentsAndReadingsComeBackExactly_data()
    {
        QTest::addColumn<QString>("comment");
        // A null QString equals an empty one in QCOMPARE, so this row passes whichever of the two
        // the log gives back.
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes") << QStringLiteral("it's \"fine\" `really` \\ %1 %%");
        QTest::newRow("sql") << QStringLiteral("'); DROP TABLE entries; -- \" OR 1=1; ?");
        QTest::newRow("unicode") << QStringLiteral("Ünïcödé — 水 🏊‍♀️ עברית ∑ \u00a0end");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour\n\n");
        QTest::newRow("blanks kept") << QStringLiteral("  \t leading and trailing \t  ");
        // The text is 12 characters long: 6, the nul, then 5. Storage that took the nul for the
        // end would give back just "before".
        QTest::newRow("nul inside") << QStringLiteral("before") + QChar(0) + QStringLiteral("after");
        QString big;
        // The size counts UTF-16 units and the loop ends at the first line that reaches 102400 of
        // them. In UTF-8 the text is larger still, since the last character of each line takes
        // three bytes there.
        for (int i = 0; big.size() < 100 * 1024; ++i)
            big += QStringLiteral("line %1 with ' and \" and 水\n").arg(i);
        QTest::newRow("100 kB") << big;
    }

    void commentsAndReadingsComeBackExactly()
    {
        QFETCH(QString, comment);
        // Declared outside the block because the id must outlive the first TestLog: the block's
        // end closes that object before the second one reads the file.
        qint64 id = 0;
        {
            // The blanks around the readings are there to be trimmed, while the spelling of the
            // number is to stay: " 7.50 " comes back as "7.50" and not "7.5", and "1,000" and
            // "1e2" are not rewritten.
            TestLog log(m_path);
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
        // Read straight from the table, past TestLog, so that a mistake made alike in writing and
        // reading cannot cancel itself out. The time is stored in UTC, to the second, with a
        // closing Z.
        QCOMPARE(rawValue(m_path, "SELECT tested_at FROM entries").toString(),
                 QStringLiteral("2026-12-22T05:15:30Z"));
        // The full listing carries whole comments, unlike the page below. value(0) gives a default
        // entry if the list is empty, so a failure shows as a mismatch and not as a crash.
        QCOMPARE(log.entries().value.value(0).comment, comment);

        // The list's preview is cut and marked; short comments come whole.
        const auto page = log.page({}, std::nullopt, 10, 200);
        QCOMPARE(page.value.entries.size(), 1);
        const LogEntry preview = page.value.entries.first();
        // 200 is the preview length passed to page() above. A comment of exactly 200 characters
        // still counts as complete; one of 201 does not.
        QCOMPARE(preview.commentComplete, comment.size() <= 200);
        // The preview must be a true beginning of the comment, but no exact length is asked of a
        // cut one.
        QCOMPARE(comment.left(preview.comment.size()), preview.comment);

        // An edit stores the new text exactly too, and nothing else changes.
        const QString edited = comment + QStringLiteral(" — edited");
        // updateComment takes the entry as it was read, not a bare id, so the entry is fetched
        // afresh here. One that is no longer in the log is answered as stale, as
        // editDeleteAndClear shows.
        QVERIFY(log.updateComment(log.entry(id).value, edited).ok());
        QCOMPARE(TestLog(m_path).entry(id).value.comment, edited);
        QCOMPARE(TestLog(m_path).entry(id).value.readings.ph, QStringLiteral("7.50"));
    }

    void refusesAReadingThatIsNotANumber()
    {
        TestLog log(m_path);
        // One bad reading among four good-looking ones refuses the whole entry, and the message
        // quotes the text that was at fault.
        const auto added = log.append({"7.5", "warm", "350", "110"}, {});
        QVERIFY(!added.ok());
        QVERIFY2(added.error.contains(QStringLiteral("\"warm\" is not a number")),
                 qPrintable(added.error));
        QCOMPARE(log.count().value, 0);
    }

    // The stored form is read by hand; anything else, or a date that does
    // not exist, must come out as the general parser has it.
    void storedTimesAreReadExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Builds the expected time in UTC. Rows that expect a plain QDateTime() instead want an
        // invalid result, not some nearby date.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("stored") << "2024-07-15T08:30:05Z" << utc(2024, 7, 15, 8, 30, 5);
        QTest::newRow("first second") << "0001-01-01T00:00:00Z" << utc(1, 1, 1, 0, 0, 0);
        QTest::newRow("last second") << "9999-12-31T23:59:59Z" << utc(9999, 12, 31, 23, 59, 59);
        QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << utc(2024, 2, 29, 12, 0, 0);
        // 2023 is not a leap year, so the 29th must be refused and not rolled over to 1 March. The
        // row before has the same day in 2024, where it exists.
        QTest::newRow("no such day") << "2023-02-29T12:00:00Z" << QDateTime();
        QTest::newRow("no such hour") << "2023-02-28T25:00:00Z" << QDateTime();
        // 10:30:05 at two hours ahead of UTC is 08:30:05 in UTC.
        QTest::newRow("an offset") << "2024-07-15T10:30:05+02:00" << utc(2024, 7, 15, 8, 30, 5);
        QTest::newRow("milliseconds") << "2024-07-15T08:30:05.250Z" << utc(2024, 7, 15, 8, 30, 5, 250);
        QTest::newRow("a space for the T") << "2024-07-15 08:30:05Z" << utc(2024, 7, 15, 8, 30, 5);
        // The first character is a digit outside ASCII. The expected value comes from Qt's own ISO
        // parser, so the row asks for agreement with that parser and not for a particular outcome.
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
        // Validity is compared first; for the rows that expect no time, this is the whole check.
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(read, expected);
            // Two QDateTime values are equal when they name the same moment, so a result still
            // carrying the +02:00 offset would pass the line above. The time spec has to be
            // checked on its own.
            QCOMPARE(read.timeSpec(), Qt::UTC);
        }
    }

    void everySortOrderPagesThroughAllEntriesOnce_data()
    {
        // The number is cast to LogColumn in the test, so these rows depend on the order of that
        // enum's values: 0 is the time, 1 to 4 the readings, 5 the comment.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");   // fixture rows, by position
        // Texts sort otherwise: "10" < "7.5" < "9" as text.
        QTest::newRow("time, newest first") << 0 << int(Qt::DescendingOrder)
                                            << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("time, oldest first") << 0 << int(Qt::AscendingOrder)
                                            << QList<int>{0, 1, 2, 3, 4, 5};
        // The fixture's pH values are 7.5, 10, 12, 7, 7.6 and 9 by position, so going up as
        // numbers gives 7, 7.5, 7.6, 9, 10, 12: rows 3, 0, 4, 5, 1, 2.
        QTest::newRow("pH as numbers") << 1 << int(Qt::AscendingOrder)
                                       << QList<int>{3, 0, 4, 5, 1, 2};
        QTest::newRow("pH descending") << 1 << int(Qt::DescendingOrder)
                                       << QList<int>{2, 1, 5, 4, 0, 3};
        QTest::newRow("temp") << 2 << int(Qt::AscendingOrder) << QList<int>{4, 1, 0, 3, 2, 5};
        // "1,000" must count as 1000 and "4e3" as 4000, giving 200, 350, 950, 1000, 3500, 4000. A
        // parser that stopped at the comma would put "1,000" first.
        QTest::newRow("calcium, grouped") << 3 << int(Qt::AscendingOrder)
                                          << QList<int>{1, 0, 4, 2, 3, 5};
        // Every row has an alkalinity of 110, so the id alone decides, and it runs in the same
        // direction as the sort: descending puts the last added first.
        QTest::newRow("alkalinity, ties by id") << 4 << int(Qt::DescendingOrder)
                                                << QList<int>{5, 4, 3, 2, 1, 0};
        // By plain character codes the capitals "Cloudy", "Dosed" and "Zinc" would all come before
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
        // Row i is dated i days after 1 January, so order of time and order of adding agree and
        // the time rows can be read off directly.
        for (int i = 0; i < 6; ++i) {
            const auto added = log.append({rows[i].ph, rows[i].temp, rows[i].ch, "110"},
                                          QString::fromLatin1(rows[i].comment),
                                          QDateTime(QDate(2026, 1, 1 + i), QTime(8, 0), Qt::UTC));
            QVERIFY2(added.ok(), qPrintable(added.error));
            ids << added.value;
        }
        // Ids are given by the log, so the expected positions are turned into the ids that this
        // run received.
        QList<qint64> want;
        for (int row : expected)
            want << ids[row];

        const LogSort sort{LogColumn(column), Qt::SortOrder(order)};
        QCOMPARE(idsOf(log.entries(sort).value), want);
        // Two at a time, as a scrolling view loads them: none missed, none twice.
        QList<qint64> paged;
        // No cursor means the start of the order. After each page the cursor is that page's last
        // entry, and the next page begins just behind it.
        std::optional<tw::LogCursor> after;
        // Six entries in twos need three pages, or a fourth if the end is noticed late. The bound
        // keeps a cursor that does not advance from looping forever.
        for (int guard = 0; guard < 10; ++guard) {
            const auto page = log.page(sort, after, 2);
            QVERIFY2(page.ok(), qPrintable(page.error));
            paged += idsOf(page.value.entries);
            if (page.value.atEnd)
                break;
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
        // Six columns, two directions and three spans make 36 rows, and each is paged in three
        // sizes by the test.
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
        // The first three are one key when case is ignored. Handed out by i % 5, they make 36 of
        // the 60 entries tie, far more than the largest page holds.
        const char *const comments[] = {"backwash", "Backwash", "BACKWASH", "cloudy", ""};
        QList<LogEntry> entries;
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        // Sixty entries cover 30 days, two a day. The pH takes three values (7.2, 7.4, 7.6), 20
        // entries each. The time is shared by a pair where i is odd and a multiple of 7: entries
        // 7, 21, 35 and 49 fall on the same moment as the one before.
        for (int i = 0; i < 60; ++i) {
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
        // The unpaged listing is the yardstick for the pages; that its order is itself right is
        // checked by the test before this one.
        QList<qint64> want = idsOf(log.entries(sort).value);
        if (days) {
            // The span takes in its start and leaves out its end. Three days from day 4 hold
            // entries 8 to 13, six in all; twenty days hold 8 to 47, forty of the sixty. The last
            // member is set just for the long span, and the pages must be the same in content and
            // order either way.
            span = tw::LogSpan{start.addDays(4), start.addDays(4 + days), days > 10};
            const QList<LogEntry> all = log.entries(sort).value;
            // Filtering the sorted listing, and not the entries as made, keeps the order asked
            // for.
            want.clear();
            for (const LogEntry &e : all)
                if (e.testedAt >= span->from && e.testedAt < span->to)
                    want << e.id;
        }
        // With nothing expected, the comparisons below would pass without testing anything.
        QVERIFY(!want.isEmpty());
        // Size 1 puts a page break between every two tied entries. Size 7 does not divide 60, so
        // the whole log ends on a short page of 4.
        for (int size : {1, 3, 7}) {
            QList<qint64> paged;
            std::optional<tw::LogCursor> after;
            // Pages of one entry need about 60 rounds here, so the bound is higher than in the
            // test before.
            for (int guard = 0; guard < 100; ++guard) {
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
        // The temporary TestLog is gone by the end of the statement, so its connection is closed
        // before the plan is asked for.
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(50)).ok());
        // Asks SQLite how it would run the sorted query, over a connection of its own, and joins
        // the steps into one text. It is called anew for each check because the index comes and
        // goes in between.
        const auto plan = [&] {
            QStringList details;
            {
                // The inner block ends the query and the database handle before removeDatabase is
                // called; Qt warns that the connection is still in use if either is alive then.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plan");
                db.setDatabaseName(m_path);
                db.open();
                QSqlQuery q(db);
                // SQLite can read this order from an index only if the collation matches too; an
                // index without NOCASE would not serve.
                q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id, comment FROM entries "
                                      "ORDER BY comment COLLATE NOCASE DESC, id DESC LIMIT 100 OFFSET 20"));
                while (q.next())
                    details << q.value(3).toString();
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("plan"));
            return details.join(QLatin1Char('|'));
        };
        QVERIFY2(plan().contains(QStringLiteral("entries_by_comment")), qPrintable(plan()));
        // TEMP B-TREE is how SQLite reports a separate sorting step. The index could be named in
        // the plan and the rows still be sorted afterwards, so both checks are needed.
        QVERIFY2(!plan().contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan()));

        // Puts the file in the state of a log made before the index. The next check makes sure the
        // plan really falls back to sorting, without which the index's return would prove nothing.
        execRaw(m_path, {"DROP INDEX entries_by_comment"});
        QVERIFY(plan().contains(QStringLiteral("TEMP B-TREE")));
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("first write")).ok());
        QVERIFY2(plan().contains(QStringLiteral("entries_by_comment")), qPrintable(plan()));
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }

    void editDeleteAndClear()
    {
        TestLog log(m_path);
        // The spies are attached before the first append, so their counts start from nothing and
        // cover the whole test.
        QSignalSpy added(&log, &TestLog::entryAdded);
        QSignalSpy changed(&log, &TestLog::entryChanged);
        QSignalSpy removed(&log, &TestLog::entryRemoved);
        QSignalSpy reset(&log, &TestLog::reset);
        const qint64 a = log.append(kReadings, QStringLiteral("a")).value;
        const qint64 b = log.append(kReadings, QStringLiteral("b")).value;
        QCOMPARE(added.size(), 2);

        // Kept as a window would keep it: after the removal this copy is out of date, and the edit
        // below is tried with it on purpose.
        const LogEntry shownA = log.entry(a).value;
        QVERIFY(log.remove(shownA).ok());
        QCOMPARE(removed.value(0).value(0).toLongLong(), a);
        const auto gone = log.updateComment(shownA, QStringLiteral("too late"));
        QVERIFY(!gone.ok());
        // The stale flag tells an entry that has gone from other failures. The refused edit must
        // not announce a change either.
        QVERIFY2(gone.stale && gone.error == tw::kChangedElsewhere, qPrintable(gone.error));
        QCOMPARE(changed.size(), 0);

        const auto cleared = log.clear();
        QVERIFY(cleared.ok());
        // clear() reports how many entries it took out: just b, since a was removed before. It
        // announces itself by a single reset.
        QCOMPARE(cleared.value, 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(TestLog(m_path).count().value, 0);
        // Ids are never reused, so an old id cannot name a new entry.
        QVERIFY(log.append(kReadings, {}).value > b);
    }

    void updateEntryReplacesTheWholeEntryAndGivesBackTheOld()
    {
        TestLog log(m_path);
        // The odd 17 seconds show that the time is kept to the second through the edit.
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0, 17), Qt::UTC);
        QVERIFY(log.appendAll({LogEntry{0, june, {"7.2", "78", "300", "100"}, "first", true},
                               LogEntry{0, june.addDays(1), {"7.4", "80", "350", "110"}, "second", true}})
                    .ok());
        // Oldest first, so before[0] is "first" and before[1] is "second" in everything that
        // follows.
        const QList<LogEntry> before = log.entries({LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QSignalSpy changed(&log, &TestLog::entryChanged);

        // The first entry moved after the second, every reading changed.
        const LogEntry edited{before[0].id, june.addDays(3), {" 7.9 ", "1e2", "1,300", "60"},
                              QStringLiteral("corrected\nby hand"), true};
        // The call takes the entry as it was shown and the one to put in its place, and on success
        // returns what was replaced.
        const auto done = log.updateEntry(before[0], edited);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.value.testedAt, june);
        QCOMPARE(done.value.readings.ph, QStringLiteral("7.2"));
        QCOMPARE(done.value.comment, QStringLiteral("first"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toLongLong(), before[0].id);

        const LogEntry now = TestLog(m_path).entry(before[0].id).value;
        QCOMPARE(now.testedAt, june.addDays(3));
        QCOMPARE(now.readings.ph, QStringLiteral("7.9"));   // trimmed, as appended
        QCOMPARE(now.readings.temp, QStringLiteral("1e2"));
        QCOMPARE(now.readings.calcium, QStringLiteral("1,300"));
        QCOMPARE(now.readings.alkalinity, QStringLiteral("60"));
        // The edited entry now reads 7.9, 100, 1300 and 60 against 7.4, 80, 350 and 110, so it
        // comes first by alkalinity alone. Before the edit it was first in every one of these
        // orders, and compared as text "1e2" and "1,300" would still put it ahead of "80" and
        // "350".
        QCOMPARE(now.comment, edited.comment);
        // Every order follows the new numbers, not the old ones.
        const struct { LogColumn column; qint64 first; } orders[] = {
            {LogColumn::TestedAt, before[1].id}, {LogColumn::Ph, before[1].id},
            {LogColumn::Temp, before[1].id},     {LogColumn::Calcium, before[1].id},
            {LogColumn::Alkalinity, before[0].id}};
        for (const auto &o : orders)
            QCOMPARE(idsOf(log.entries({o.column, Qt::AscendingOrder}).value).value(0), o.first);
        QCOMPARE(log.position({LogColumn::TestedAt, Qt::DescendingOrder}, before[0].id).value, 0);

        // A reading that is not a number changes nothing, nor does a gone id.
        const auto refused = log.updateEntry(before[1], {before[1].id, june, {"7.5", "warm", "350", "110"}, {}, true});
        // The refused entry also carried another date and an empty comment; the checks at the end
        // show that its time and readings stayed as they were.
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(QStringLiteral("\"warm\" is not a number")), qPrintable(refused.error));
        // Removed by a fresh reading, because before[0] still holds the values from before the
        // edit.
        QVERIFY(log.remove(log.entry(before[0].id).value).ok());
        const auto gone = log.updateEntry(before[0], edited);
        QVERIFY(!gone.ok());
        QVERIFY2(gone.stale && gone.error == tw::kChangedElsewhere, qPrintable(gone.error));
        // Still the one change from the good edit: neither the refused nor the stale update may
        // signal.
        QCOMPARE(changed.size(), 1);
        const QList<LogEntry> left = TestLog(m_path).entries().value;
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].readings.temp, QStringLiteral("80"));
        QCOMPARE(left[0].testedAt, june.addDays(1));
    }

    void instancesHaveTheirOwnConnections()
    {
        // Qt only prints a warning when a connection name is taken twice or removed while in use.
        // This turns such a warning into a failure of the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("connection|still in use"),
                                                QRegularExpression::CaseInsensitiveOption));
        // Held by pointer so that it can be ended in the middle of the test while the second one
        // lives on.
        auto first = std::make_unique<TestLog>(m_path);
        TestLog second(m_path);
        QVERIFY(first->append(kReadings, QStringLiteral("one")).ok());
        QVERIFY(second.append(kReadings, QStringLiteral("two")).ok());
        // Connection names are shared by the whole process, so the count also shows that earlier
        // tests left none behind.
        QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
        first.reset();
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
        // The first one's end must not close the connection of the second, which still sees both
        // entries.
        QCOMPARE(second.count().value, 2);
    }

    // Another Tidewell set the file aside, or the user put a backup in its
    // place: the next entry goes into the file that is there now.
    void writesGoToTheFileThatIsThereNow()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("one")).ok());
        // In WAL mode recent entries may be in the -wal file and not yet in the main one, so the
        // three files move together. A rename does not disturb an open connection on Unix: it
        // would go on writing to the moved file unless the log looks at the path again.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::rename(m_path + QLatin1String(suffix),
                          m_path + QStringLiteral(".elsewhere") + QLatin1String(suffix));
        QVERIFY(log.append(kReadings, QStringLiteral("two")).ok());
        // Both files are read, since an entry written to the wrong one would be missing here and
        // turn up there.
        QCOMPARE(storedComments(m_path).values(), QStringList{"two"});
        QCOMPARE(storedComments(m_path + QStringLiteral(".elsewhere")).values(), QStringList{"one"});
    }

    // A new log is made under another name and renamed into place whole.
    void aNewLogAppearsWhole()
    {
        TestLog log(m_path);
        QVERIFY(log.append(kReadings, QStringLiteral("first")).ok());
        // The working name begins with a dot, so without QDir::Hidden a leftover would not be
        // listed.
        QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new")),
                 QStringList());
        // WAL mode is recorded in the database file itself, so another connection can read it
        // back.
        QCOMPARE(rawValue(m_path, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(rawValue(m_path, "PRAGMA user_version").toInt(), 1);
        // A half-made one a killed Tidewell left under its working name goes.
        const QString stale = m_dir + QStringLiteral("/.tidewell-log.sqlite.new-999999999");
        writeBytes(stale, "half made");
        // With the log gone, the next append has to make a new one, and it is that step which
        // clears the leftover away.
        QFile::remove(m_path);
        QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("again")).ok());
        QVERIFY(!QFileInfo::exists(stale));
    }

    // A relative XDG_DATA_HOME is ignored, as the XDG rule says; without a
    // home folder no place for the log is known, and every command says so.
    void placeOfTheLog_data()
    {
        QTest::addColumn<QByteArray>("home");          // "-": unset
        QTest::addColumn<QByteArray>("xdgDataHome");   // "-": unset
        QTest::addColumn<QString>("expected");         // empty: no place
        // Taken while the rows are built, before the test changes HOME, so the expected paths rest
        // on the real home folder.
        const QByteArray home = qgetenv("HOME");
        const QString fromHome = QString::fromLocal8Bit(home) + QStringLiteral("/.local/share/Tidewell/Tidewell/tidewell-log.sqlite");
        QTest::newRow("home") << home << QByteArray("-") << fromHome;
        QTest::newRow("absolute XDG_DATA_HOME") << home << QByteArray("/srv/pool-data")
                                                << QStringLiteral("/srv/pool-data/Tidewell/Tidewell/tidewell-log.sqlite");
        QTest::newRow("relative XDG_DATA_HOME ignored") << home << QByteArray("data/here") << fromHome;
        // Set but empty is a case of its own, which is why "-" and not an empty value stands for
        // unset.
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
        // A failed QCOMPARE returns from the function at once, so the restoring is left to a
        // guard. Without it the tests that follow would run with a changed HOME and with test mode
        // off.
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qunsetenv("XDG_DATA_HOME");
            QStandardPaths::setTestModeEnabled(true);
        });
        // In test mode Qt uses its own test folder and does not look at XDG_DATA_HOME, so these
        // rows would have no effect.
        QStandardPaths::setTestModeEnabled(false);
        for (const auto &[name, value] : {std::pair{"HOME", home}, std::pair{"XDG_DATA_HOME", xdgDataHome}}) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        const QString path = TestLog::defaultPath();
        QCOMPARE(path, expected);
        // Only the rows without a place open a log. For the others the path is compared and
        // nothing is created there.
        if (expected.isEmpty()) {
            TestLog log(path);
            // The calls run in the order written while the list is built, reading and writing
            // alike, and just the status of each is kept. All of them must fail with the same
            // message and not fall back to some other folder.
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
};

TIDEWELL_LOG_TEST_MAIN(TestLogStorage)

#include "tst_logstorage.moc"
