// Import at scale: a CSV file is read a block at a time as its rows go in,
// so memory stays flat however long it is; a Cancel stops it at once, rows
// or none; a file with a line that cannot be an entry adds nothing, however
// far in the line is; and a large import leaves every order's index as it
// was made.
#include "log/TestLog.h"
#include "common/Sanitized.h"

#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace tw;

namespace {

// A CSV file of `rows` tests made up as it is read, never held whole; the
// line `badLine` (from 2, 0 for none) cannot be an entry.
class MadeUpCsv {
public:
    MadeUpCsv(qint64 rows, qint64 badLine = 0) : m_rows(rows), m_badLine(badLine) {}
    std::size_t read(char *buffer, std::size_t size)
    {
        std::size_t n = 0;
        while (n < size) {
            if (m_at >= m_pending.size()) {
                if (!nextLine())
                    break;
            }
            const std::size_t take = std::min(size - n, m_pending.size() - m_at);
            std::copy_n(m_pending.data() + m_at, take, buffer + n);
            m_at += take;
            n += take;
        }
        return n;
    }
    LogCsvReader::Source source()
    {
        return [this](char *buffer, std::size_t size) { return read(buffer, size); };
    }

private:
    bool nextLine()
    {
        if (m_line - 1 > m_rows)
            return false;
        m_at = 0;
        if (m_line == 1) {
            m_pending = "Date & Time,pH,Temp,CH,TA,Comments\r\n";
        } else if (m_line == m_badLine) {
            m_pending = "2024-05-04T09:30:00Z,banana,80,350,110,bad\r\n";
        } else {
            // Every test different: times, readings and comments.
            const qint64 i = m_line - 2;
            const QDateTime when = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 61);
            m_pending = QStringLiteral("%1,%2,%3,%4,%5,test %6 %7\r\n")
                            .arg(when.toString(Qt::ISODate))
                            .arg(7.0 + double(i % 1000) / 1000.0)
                            .arg(60 + i % 37)
                            .arg(200 + i % 401)
                            .arg(80 + i % 91)
                            .arg((i * 7919) % 1000003)
                            .arg(i)
                            .toStdString();
        }
        ++m_line;
        return true;
    }

    qint64 m_rows, m_badLine;
    qint64 m_line = 1;
    std::string m_pending;
    std::size_t m_at = 0;
};

// The titles (or not), then `line` over and over, without end.
class EndlessCsv {
public:
    EndlessCsv(std::string line, bool titles)
        : m_line(std::move(line)), m_pending(titles ? "Date & Time,pH,Temp,CH,TA,Comments\r\n" : "")
    {
    }
    LogCsvReader::Source source()
    {
        return [this](char *buffer, std::size_t size) {
            std::size_t n = 0;
            while (n < size) {
                if (m_at >= m_pending.size()) {
                    m_pending = m_line;
                    m_at = 0;
                }
                const std::size_t take = std::min(size - n, m_pending.size() - m_at);
                std::copy_n(m_pending.data() + m_at, take, buffer + n);
                m_at += take;
                n += take;
            }
            return n;
        };
    }

private:
    std::string m_line;
    std::string m_pending;
    std::size_t m_at = 0;
};

qint64 peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The log's indexes and whether SQLite finds the file sound, by a
// connection of the test's own.
struct FileLook {
    QStringList indexes;
    QString integrity;
    qint64 entries = -1;
    qint64 counted = -1;
};

FileLook look(const QString &path)
{
    FileLook out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'entries' ORDER BY name"));
            while (q.next())
                out.indexes << q.value(0).toString();
            q.exec(QStringLiteral("PRAGMA integrity_check"));
            if (q.next())
                out.integrity = q.value(0).toString();
            q.exec(QStringLiteral("SELECT count(*), (SELECT n FROM entries_count) FROM entries"));
            if (q.next()) {
                out.entries = q.value(0).toLongLong();
                out.counted = q.value(1).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return out;
}

const QStringList kAllIndexes{QStringLiteral("entries_by_alkalinity"), QStringLiteral("entries_by_calcium"),
                              QStringLiteral("entries_by_comment"),    QStringLiteral("entries_by_ph"),
                              QStringLiteral("entries_by_temp"),       QStringLiteral("entries_by_time")};

const LogReadings kReadings{QStringLiteral("7.4"), QStringLiteral("80"), QStringLiteral("350"),
                            QStringLiteral("110")};

} // namespace

class TestLogImport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("tidewell-log.sqlite")); }

private slots:
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Enough rows that the other orders' indexes are dropped and made again:
    // every order still reads the log in its order, and the file is sound.
    void aLargeImportLeavesEveryOrderAsItWas()
    {
        TestLog log(path());
        QVERIFY(log.append(kReadings, QStringLiteral("before")).ok());
        MadeUpCsv csv(30000);
        LogCsvReader rows(csv.source());
        const auto imported = log.importRows(rows);
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QCOMPARE(imported.value.added, qint64(30000));
        QCOMPARE(imported.value.alreadyThere, qint64(0));
        const FileLook seen = look(path());
        QCOMPARE(seen.indexes, kAllIndexes);
        QCOMPARE(seen.integrity, QStringLiteral("ok"));
        QCOMPARE(seen.entries, qint64(30001));
        QCOMPARE(seen.counted, qint64(30001));
        const auto page = log.page({LogColumn::Comment, Qt::AscendingOrder}, std::nullopt, 3);
        QCOMPARE(page.value.entries.first().comment, QStringLiteral("before"));
        // The same file again adds none of it.
        MadeUpCsv again(30000);
        LogCsvReader sameRows(again.source());
        const auto twice = log.importRows(sameRows);
        QCOMPARE(twice.value.added, qint64(0));
        QCOMPARE(twice.value.alreadyThere, qint64(30000));
    }

    // A row is looked for among the log's own entries only within the times
    // they span: one at the first or the last of them is found there, one
    // before or after them is added; from a CSV file and from a backup.
    void rowsAtTheEdgesOfTheLogsTimesAreFound()
    {
        const std::string titles = "Date & Time,pH,Temp,CH,TA,Comments\r\n";
        const std::string held = titles
            + "2024-05-01T09:00:00Z,7.4,80,300,100,first\r\n"
              "2024-05-02T09:00:00Z,7.4,80,300,100,middle\r\n"
              "2024-05-03T09:00:00Z,7.4,80,300,100,last\r\n";
        const std::string coming = titles
            + "2024-04-30T09:00:00Z,7.4,80,300,100,before\r\n"
              "2024-05-01T09:00:00Z,7.4,80,300,100,first\r\n"
              "2024-05-02T09:00:00Z,7.4,80,300,100,middle again\r\n"
              "2024-05-03T09:00:00Z,7.4,80,300,100,last\r\n"
              "2024-05-04T09:00:00Z,7.4,80,300,100,after\r\n";
        const auto importText = [](TestLog &log, const std::string &text) {
            std::size_t at = 0;
            LogCsvReader rows([&](char *buffer, std::size_t size) {
                const std::size_t n = std::min(size, text.size() - at);
                std::copy_n(text.data() + at, n, buffer);
                at += n;
                return n;
            });
            return log.importRows(rows);
        };
        const QStringList expected{QStringLiteral("before"), QStringLiteral("first"), QStringLiteral("middle"),
                                   QStringLiteral("middle again"), QStringLiteral("last"), QStringLiteral("after")};
        const auto commentsByTime = [](const QString &file) {
            QStringList comments;
            for (const tw::LogEntry &e : TestLog(file).entries({tw::LogColumn::TestedAt, Qt::AscendingOrder}).value)
                comments << e.comment;
            return comments;
        };

        TestLog fromCsv(path());
        QCOMPARE(importText(fromCsv, held).value.added, qint64(3));
        const auto csv = importText(fromCsv, coming);
        QVERIFY2(csv.ok(), qPrintable(csv.error));
        QCOMPARE(csv.value.added, qint64(3));
        QCOMPARE(csv.value.alreadyThere, qint64(2));
        QCOMPARE(commentsByTime(path()), expected);

        const QString other = m_dir.filePath(QStringLiteral("other.sqlite"));
        const QString backup = m_dir.filePath(QStringLiteral("coming.sqlite"));
        TestLog source(m_dir.filePath(QStringLiteral("source.sqlite")));
        QVERIFY(importText(source, coming).ok());
        QVERIFY(source.backupTo(backup).ok());
        TestLog fromBackup(other);
        QVERIFY(importText(fromBackup, held).ok());
        const auto copy = fromBackup.openBackup(backup);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
        const auto restored = fromBackup.importFrom(*copy.value);
        QVERIFY2(restored.ok(), qPrintable(restored.error));
        QCOMPARE(restored.value.added, qint64(3));
        QCOMPARE(restored.value.alreadyThere, qint64(2));
        QCOMPARE(commentsByTime(other), expected);
    }

    // All or nothing, whatever the line: one past the point where the
    // indexes were dropped puts them back with everything else.
    void aBadLineFarInAddsNothing()
    {
        TestLog log(path());
        QVERIFY(log.append(kReadings, QStringLiteral("before")).ok());
        MadeUpCsv csv(50000, 45000);
        LogCsvReader rows(csv.source());
        const auto imported = log.importRows(rows);
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QVERIFY(imported.value.refused);
        QCOMPARE(imported.value.added, qint64(0));
        QCOMPARE(rows.refusedCount(), std::size_t(1));
        QCOMPARE(rows.refused()[0].line, std::size_t(45000));
        const FileLook seen = look(path());
        QCOMPARE(seen.indexes, kAllIndexes);
        QCOMPARE(seen.entries, qint64(1));
        QCOMPARE(seen.counted, qint64(1));
    }

    // Cancel while a ten-million-line file goes in: stopped at once,
    // nothing added. So too for a file that gives no row to stop between:
    // every line refused or blank, or one without end (before, those read
    // on to the file's end, and /dev/zero for ever, whatever the Cancel).
    void cancelStopsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("endless");   // repeated for ever; empty: ten million rows
        QTest::addColumn<bool>("titles");
        QTest::newRow("ten million rows") << QByteArray() << true;
        QTest::newRow("every line refused") << QByteArray("2024-05-04T09:30:00Z,banana,80,350,110,x\r\n") << true;
        QTest::newRow("blank lines") << QByteArray("\r\n") << true;
        QTest::newRow("NUL bytes, no line end (/dev/zero)") << QByteArray(4096, '\0') << false;
        QTest::newRow("a comment without end") << QByteArray("\"aaaaaaaaaaaaaaaa") << true;
    }
    void cancelStopsAtOnce()
    {
        QFETCH(QByteArray, endless);
        QFETCH(bool, titles);
        TestLog log(path());
        QVERIFY(log.append(kReadings, QStringLiteral("before")).ok());
        MadeUpCsv csv(10000000);
        EndlessCsv without(endless.toStdString(), titles);
        LogCsvReader rows(endless.isEmpty() ? csv.source() : without.source());
        QElapsedTimer clock;
        clock.start();
        qint64 askedToStopAt = -1;
        const auto imported = log.importRows(rows, [&] {
            if (clock.elapsed() < 300)
                return true;
            if (askedToStopAt < 0)
                askedToStopAt = clock.elapsed();
            return false;
        });
        const qint64 tookAfterStop = clock.elapsed() - askedToStopAt;
        QVERIFY(imported.ok());
        QVERIFY(imported.value.stopped);
        QVERIFY2(tookAfterStop < 1000, qPrintable(QString::number(tookAfterStop)));
        const FileLook seen = look(path());
        QCOMPARE(seen.entries, qint64(1));
        QCOMPARE(seen.indexes, kAllIndexes);
    }

    // A million rows: memory does not grow with the file (before, the file
    // and every row were held: 452 MiB for this one).
    void aMillionRowsKeepMemoryFlat()
    {
        TestLog log(path());
        QVERIFY(log.append(kReadings, QStringLiteral("before")).ok());
        const qint64 rowCount = kSanitized ? 100000 : 1000000;
        const qint64 before = peakKiB();
        MadeUpCsv csv(rowCount);
        LogCsvReader rows(csv.source());
        QElapsedTimer clock;
        clock.start();
        const auto imported = log.importRows(rows);
        const qint64 took = clock.elapsed();
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QCOMPARE(imported.value.added, rowCount);
        const qint64 grewKiB = peakKiB() - before;
        qInfo("%lld rows in %lld ms, peak memory +%lld KiB", rowCount, took, grewKiB);
        if (!kSanitized)
            QVERIFY2(grewKiB < 100 * 1024, qPrintable(QString::number(grewKiB)));
        const FileLook seen = look(path());
        QCOMPARE(seen.counted, rowCount + 1);
        QCOMPARE(seen.indexes, kAllIndexes);
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestLogImport tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logimport.moc"
