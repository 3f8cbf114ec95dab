// The times the log keeps: every way in stores a time in the years 0001 to
// 9999 that reads back as itself, and refuses any other with a reason,
// storing nothing.
#include "log/TestLog.h"

#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tw;

namespace {

const LogReadings kReadings{QStringLiteral("7.4"), QStringLiteral("80"), QStringLiteral("350"),
                            QStringLiteral("110")};

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The times as the file holds them, by a connection of the test's own.
QStringList storedTimes(const QString &path)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT tested_at FROM entries ORDER BY id"), db);
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return out;
}

} // namespace

class TestLogTimes : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("tidewell-log.sqlite")); }

private slots:
    void cleanup() { QDir(m_dir.path()).removeRecursively(), QDir().mkpath(m_dir.path()); }

    void firstAndLastSecondsReadBackAsThemselves()
    {
        TestLog log(path());
        for (const QDateTime &when : {utc(1, 1, 1, 0, 0, 0), utc(9999, 12, 31, 23, 59, 59),
                                      utc(1970, 1, 1, 0, 0, 0)}) {
            const auto added = log.append(kReadings, QStringLiteral("edge"), when);
            QVERIFY2(added.ok(), qPrintable(added.error));
            const auto read = log.entry(added.value);
            QVERIFY2(read.ok(), qPrintable(read.error));
            QCOMPARE(read.value.testedAt, when);
        }
        QCOMPARE(storedTimes(path()), (QStringList{QStringLiteral("0001-01-01T00:00:00Z"),
                                                   QStringLiteral("9999-12-31T23:59:59Z"),
                                                   QStringLiteral("1970-01-01T00:00:00Z")}));
    }

    // Before, a time past 9999 was stored as an empty text, which no later
    // backup or restore of the log would take.
    void aTimeOutsideTheYearsIsRefused_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::newRow("year 10000") << utc(10000, 1, 1, 0, 0, 0);
        QTest::newRow("before year 1") << utc(-5, 6, 1, 12, 0, 0);
    }
    void aTimeOutsideTheYearsIsRefused()
    {
        QFETCH(QDateTime, when);
        TestLog log(path());
        QVERIFY(log.append(kReadings, QStringLiteral("kept")).ok());
        const auto added = log.append(kReadings, QStringLiteral("refused"), when);
        QVERIFY(!added.ok());
        QVERIFY2(added.error.contains(QStringLiteral("outside the years 0001 to 9999")),
                 qPrintable(added.error));
        const LogEntry shown = log.entry(log.tally().value.newestId).value;
        LogEntry edited = shown;
        edited.testedAt = when;
        const auto changed = log.updateEntry(shown, edited);
        QVERIFY(!changed.ok());
        QVERIFY2(changed.error.contains(QStringLiteral("outside the years 0001 to 9999")),
                 qPrintable(changed.error));
        QCOMPARE(storedTimes(path()).size(), 1);
        QVERIFY(!storedTimes(path()).first().isEmpty());
    }

    // A CSV line whose time leaves the years once its offset is applied is
    // named with its line, and the file adds nothing.
    void aCsvTimeOutsideTheYearsIsRefusedByLine()
    {
        const CsvImport read = readLogCsv("Date & Time,pH,Temp,CH,TA,Comments\r\n"
                                          "2024-05-04T09:30:00Z,7.4,80,350,110,fine\r\n"
                                          "9999-12-31T23:30:00-01:00,7.4,80,350,110,late\r\n"
                                          "0000-06-01T12:00:00Z,7.4,80,350,110,early\r\n");
        QCOMPARE(read.rows.size(), std::size_t(1));
        QCOMPARE(read.refused.size(), std::size_t(2));
        QCOMPARE(read.refused[0].line, std::size_t(3));
        QCOMPARE(read.refused[1].line, std::size_t(4));
        for (const RefusedLine &line : read.refused)
            QVERIFY2(line.reason.find("outside the years 0001 to 9999") != std::string::npos,
                     line.reason.c_str());
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestLogTimes tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logtimes.moc"
