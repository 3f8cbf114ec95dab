// Shared by the storage suites: each test's own log file in a fresh folder
// (LogFileTest), the readings and entries they write, what a file holds,
// the counter's check, and their main().
#pragma once

#include "LogFixture.h"

#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QStandardPaths>
#include <QTest>

namespace tw::test {

const tw::LogReadings kReadings{"7.5", "80", "350", "110"};

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Confirmed entries ("OK <id> <comment>") a probe printed, complete lines only.
inline QMap<qint64, QString> confirmedBy(const QByteArray &output)
{
    QMap<qint64, QString> confirmed;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {   // the last piece has no line end
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() == 3 && parts[0] == "OK")
            confirmed.insert(parts[1].toLongLong(), QString::fromUtf8(parts[2]));
    }
    return confirmed;
}

inline QMap<qint64, QString> storedComments(const QString &path)
{
    TestLog log(path);
    const auto all = log.entries();
    [&] { QVERIFY2(all.ok(), qPrintable(all.error)); }();
    QMap<qint64, QString> stored;
    for (const LogEntry &e : all.value)
        stored.insert(e.id, e.comment);
    return stored;
}

inline QList<LogEntry> sampleEntries(int count, int commentChars = 40)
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

// The count the log answers is its rows', and it comes from the counter
// (its table and three triggers there, its number right), not from count(*).
inline void verifyCounted(const QString &path, const char *after)
{
    const qint64 rows = rawValue(path, "SELECT count(*) FROM entries").toLongLong();
    const QVariant counted = rawValue(path, "SELECT n FROM entries_count");
    QVERIFY2(counted.isValid(), after);
    QVERIFY2(counted.toLongLong() == rows,
             qPrintable(QStringLiteral("after %1: counted %2, rows %3")
                            .arg(QLatin1String(after)).arg(counted.toLongLong()).arg(rows)));
    QCOMPARE(rawValue(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'entries_count%'").toInt(), 4);
    const auto tally = TestLog(path).tally();
    QVERIFY2(tally.ok(), qPrintable(tally.error));
    QVERIFY2(tally.value.count == rows, after);
}

inline QStringList sortedComments(const QString &path)
{
    QStringList comments = storedComments(path).values();
    comments.sort();
    return comments;
}

// The base of a storage suite: before each test a fresh, empty folder
// named for it (m_dir) and the log's path in it (m_path); after, neither.
class LogFileTest : public QObject {
    Q_OBJECT

protected:
    QString m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_dir = freshDataDir(QTest::currentTestFunction());
        m_path = m_dir + QStringLiteral("/tidewell-log.sqlite");
    }
    void cleanup() { QDir(m_dir).removeRecursively(); }
};

} // namespace tw::test

// main() for a storage suite: no GUI, Qt's test mode, the program's names.
#define TIDEWELL_LOG_TEST_MAIN(TestClass)                                   \
    int main(int argc, char *argv[])                                       \
    {                                                                      \
        QStandardPaths::setTestModeEnabled(true);                          \
        QCoreApplication app(argc, argv);                                  \
        QCoreApplication::setOrganizationName(QStringLiteral("Tidewell")); \
        QCoreApplication::setApplicationName(QStringLiteral("Tidewell"));  \
        TestClass tc;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                         \
        return QTest::qExec(&tc, argc, argv);                              \
    }
