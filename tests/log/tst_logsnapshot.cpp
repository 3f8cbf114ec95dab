// One moment of the log (LogSnapshot): a reader of the whole log sees the
// log as it was when the snapshot was taken — its count, every page in
// every order, the days, the scans — while other connections and this
// process's own log write to it; it can tell that the log has changed; and
// what holding it costs the -wal file.
#include "log/LogSnapshot.h"
#include "log/TestLog.h"

#include "LogFixture.h"

#include <QFileInfo>
#include <QTest>

#include <set>

using tw::LogColumn;
using tw::LogEntry;
using tw::LogSort;
using tw::TestLog;

namespace {

QList<LogEntry> entries(int count, int first, const char *tag)
{
    QList<LogEntry> out;
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = first; i < first + count; ++i)
        out << LogEntry{0, start.addSecs(3600LL * i), {QString::number(7.0 + (i * 7 % 10) / 10.0, 'f', 1),
                                                      "80", QString::number(300 + i % 13), "110"},
                        QStringLiteral("%1 %2").arg(QLatin1String(tag)).arg(i % 17), true};
    return out;
}

// Every entry of the order, a few at a time through the cursor.
QList<qint64> idsInOrder(tw::LogSnapshot &moment, const LogSort &sort)
{
    QList<qint64> ids;
    std::optional<tw::LogCursor> after;
    for (;;) {
        const auto page = moment.page(sort, after, 7);
        if (!page.ok())
            return {-1};
        for (const LogEntry &e : page.value.entries)
            ids << e.id;
        if (page.value.atEnd)
            return ids;
        after = page.value.last;
    }
}

// The same through the log's own connection, as it is now.
QList<qint64> idsNow(TestLog &log, const LogSort &sort)
{
    QList<qint64> ids;
    for (const LogEntry &e : log.entries(sort).value)
        ids << e.id;
    return ids;
}

} // namespace

class TestLogSnapshot : public QObject {
    Q_OBJECT

    QString m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_dir = tw::test::freshDataDir(QTest::currentTestFunction());
        m_path = m_dir + QStringLiteral("/log.sqlite");
    }

    // 300 entries; then another Tidewell deletes 11 and adds 40, and this
    // process's own log adds and edits some. The snapshot still reads the
    // 300, in every order, in its pages, days, counts and scans.
    void aReaderSeesOneMomentWhileOthersWrite_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("newest first") << int(LogColumn::TestedAt) << int(Qt::DescendingOrder);
        QTest::newRow("oldest first") << int(LogColumn::TestedAt) << int(Qt::AscendingOrder);
        QTest::newRow("by pH") << int(LogColumn::Ph) << int(Qt::AscendingOrder);
        QTest::newRow("by CH, down") << int(LogColumn::Calcium) << int(Qt::DescendingOrder);
        QTest::newRow("by comment") << int(LogColumn::Comment) << int(Qt::AscendingOrder);
    }
    void aReaderSeesOneMomentWhileOthersWrite()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        const LogSort sort{LogColumn(column), Qt::SortOrder(order)};
        TestLog log(m_path);
        QVERIFY(log.appendAll(entries(300, 0, "first")).ok());
        const QList<qint64> before = idsNow(log, sort);
        const tw::LogSpan days{QDateTime(QDate(2026, 1, 3), QTime(0, 0), Qt::UTC),
                               QDateTime(QDate(2026, 1, 6), QTime(0, 0), Qt::UTC)};
        const qint64 daysBefore = log.countWithin(days).value;

        auto taken = log.snapshot();
        QVERIFY2(taken.ok(), qPrintable(taken.error));
        tw::LogSnapshot &moment = *taken.value;
        QVERIFY(!moment.logChanged());
        // Half read before the others write: the rest must go on from the
        // same moment.
        const auto firstPage = moment.page(sort, std::nullopt, 150);
        QVERIFY(firstPage.ok());

        {
            TestLog other(m_path);   // another connection, as another Tidewell's
            for (int i = 0; i < 11; ++i)
                QVERIFY(other.remove(other.entry(before[i * 20 + 5]).value).ok());
            QVERIFY(other.appendAll(entries(40, 40, "other")).ok());   // inside the days too
        }
        const auto added = log.append({"7.9", "70", "250", "90"}, QStringLiteral("own"));
        QVERIFY(added.ok());
        const LogEntry shown = log.entry(before[100]).value;
        LogEntry edited = shown;
        edited.comment = QStringLiteral("edited");
        QVERIFY(log.updateEntry(shown, edited).ok());
        QCOMPARE(log.count().value, 330);

        QCOMPARE(moment.count(), 300);
        QCOMPARE(idsInOrder(moment, sort), before);
        auto rest = moment.page(sort, firstPage.value.last, 1000);
        QVERIFY(rest.ok());
        QCOMPARE(firstPage.value.entries.size() + rest.value.entries.size(), 300);
        QCOMPARE(rest.value.entries.last().id, before.last());
        QCOMPARE(moment.countWithin(days).value, daysBefore);
        qint64 inDays = 0;
        for (std::optional<tw::LogCursor> after;;) {
            const auto page = moment.pageWithin(days, sort, after, 5);
            QVERIFY(page.ok());
            inDays += page.value.entries.size();
            if (page.value.atEnd)
                break;
            after = page.value.last;
        }
        QCOMPARE(inDays, daysBefore);

        std::set<qint64> scanned, stored;
        QVERIFY(moment.scanReadingValues([&](const TestLog::ReadingValues &v) {
            scanned.insert(v.id);
            return true;
        }).ok());
        QString editedComment;
        QVERIFY(moment.scanEntries([&](const TestLog::StoredEntry &e) {
            stored.insert(e.id);
            if (e.id == before[100])
                editedComment = QString::fromUtf8(e.comment.data(), qsizetype(e.comment.size()));
            return true;
        }).ok());
        const std::set<qint64> all(before.begin(), before.end());
        QCOMPARE(scanned, all);
        QCOMPARE(stored, all);
        QVERIFY(editedComment.startsWith(QLatin1String("first")));

        QVERIFY(moment.logChanged());
        // A new snapshot is the log as it is now.
        auto now = log.snapshot();
        QVERIFY(now.ok());
        QCOMPARE(now.value->count(), 330);
        QCOMPARE(idsInOrder(*now.value, sort), idsNow(log, sort));
    }

    // Any writer is told: this process's own log, another connection, a
    // clear; reading alone is not a change. The log of no file yet tells
    // when one is begun.
    void itTellsWhenTheLogHasChanged()
    {
        TestLog log(m_path);
        {
            auto empty = log.snapshot();
            QVERIFY(empty.ok());
            QCOMPARE(empty.value->count(), 0);
            QVERIFY(!empty.value->logChanged());
            QVERIFY(log.appendAll(entries(5, 0, "x")).ok());
            QVERIFY(empty.value->logChanged());
        }
        const auto writes = std::initializer_list<std::function<void()>>{
            [&] { log.append({"7.5", "80", "300", "100"}, QStringLiteral("own")); },
            [&] { TestLog(m_path).remove(log.entries().value.first()); },
            [&] { log.updateComment(log.entries().value.first(), QStringLiteral("changed")); },
            [&] { tw::test::execRaw(m_path, {QStringLiteral("UPDATE entries SET comment = 'raw' WHERE id = 1")}); },
            [&] { log.clear(); },
        };
        int n = 0;
        for (const auto &write : writes) {
            auto moment = log.snapshot();
            QVERIFY(moment.ok());
            log.count();
            log.entries();
            TestLog(m_path).count();
            QVERIFY2(!moment.value->logChanged(), qPrintable(QString::number(n)));
            write();
            QVERIFY2(moment.value->logChanged(), qPrintable(QString::number(n)));
            ++n;
        }
    }

    // A list jumping to any row (its scroll bar dragged) gets that row's
    // entries, in every order, once the order's stretches are learnt, and
    // after this log or another connection has changed the log since.
    void rowsAtAnyOffsetAreTheOrdersRows()
    {
        TestLog log(m_path);
        constexpr int kEntries = 3 * 4096 + 777;
        QVERIFY(log.appendAll(entries(kEntries, 0, "row")).ok());
        const QList<LogSort> sorts{{LogColumn::TestedAt, Qt::DescendingOrder},
                                   {LogColumn::Comment, Qt::AscendingOrder},
                                   {LogColumn::Ph, Qt::DescendingOrder}};
        QList<LogSort> both = sorts;   // each learnt with its reverse
        for (LogSort sort : sorts) {
            sort.order = sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            both << sort;
        }
        auto check = [&](const char *when) {
            for (const LogSort &sort : both) {
                const QList<qint64> all = idsNow(log, sort);
                for (qint64 offset : {0, 1, 4095, 4096, 4097, 6000, 8191, 8192, 12287, 12288, int(all.size()) - 5}) {
                    const auto rows = log.rows(sort, offset, 7);
                    QVERIFY(rows.ok());
                    QList<qint64> got;
                    for (const LogEntry &e : rows.value.entries)
                        got << e.id;
                    QVERIFY2(got == all.mid(offset, 7), qPrintable(QStringLiteral("%1, column %2, offset %3")
                                                                     .arg(QLatin1String(when)).arg(int(sort.column) * 10 + int(sort.order)).arg(offset)));
                    QCOMPARE(rows.value.atEnd, offset + 7 >= all.size());
                }
            }
        };
        for (const LogSort &sort : sorts)
            QVERIFY(log.rows(sort, 0, 7).ok());   // the list shows: its orders are learnt
        QTest::qWait(1000);
        check("learnt");
        QVERIFY(log.append({"7.1", "80", "300", "100"}, QStringLiteral("aaa first")).ok());
        check("after an append here");
        QTest::qWait(1000);
        check("learnt again");
        {
            TestLog other(m_path);
            QVERIFY(other.remove(other.entry(idsNow(log, sorts[1])[5000]).value).ok());
        }
        check("after another's delete");
    }

    // While a snapshot is held no checkpoint passes it, so appends grow the
    // -wal file; once it ends, the next checkpoint lets the file be written
    // from its start again, and it stops growing.
    void holdingOneGrowsTheWalUntilItEnds()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(entries(2000, 0, "base")).ok());
        auto walSize = [&] { return QFileInfo(m_path + QStringLiteral("-wal")).size(); };
        auto appendMany = [&](int count) {
            for (int i = 0; i < count; ++i)
                QVERIFY(log.append({"7.5", "80", "300", "100"}, QStringLiteral("more %1").arg(i)).ok());
        };
        // A transaction's frames: where a checkpoint falls varies by that much.
        constexpr qint64 kSlack = 16 * (4096 + 24);
        appendMany(300);   // past one automatic checkpoint: the file at its usual size
        const qint64 usual = walSize();
        appendMany(300);
        QVERIFY(walSize() < usual + kSlack);   // written again from its start
        qint64 held = 0;
        {
            auto moment = log.snapshot();
            QVERIFY(moment.ok());
            appendMany(300);
            held = walSize();
            QCOMPARE(moment.value->count(), 2600);
        }
        qInfo("-wal: %lld bytes at its usual size, %lld after 300 appends with a snapshot held "
              "(%lld bytes an append)",
              qlonglong(usual), qlonglong(held), qlonglong((held - usual) / 300));
        QVERIFY2(held > 2 * usual, qPrintable(QString::number(held)));
        appendMany(600);   // checkpoints pass again, and the file is reused
        const qint64 after = walSize();
        appendMany(300);
        QVERIFY(walSize() < after + kSlack);
        QVERIFY(after < held + kSlack);   // never shrunk, but no longer growing
    }
};

QTEST_GUILESS_MAIN(TestLogSnapshot)

#include "tst_logsnapshot.moc"
