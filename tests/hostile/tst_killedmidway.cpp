// Four Tidewells on one log at once — one importing a CSV file large
// enough that its indexes are dropped and made again, undoing and redoing
// that import; one editing comments; two appending — and one of them
// killed (SIGKILL) at a random moment, again and again, then started
// again. After every kill: SQLite finds the file whole, the entry counter
// and every index are right, the import is all there or not at all,
// nothing a killed process confirmed is lost, and the next write neither
// waits for the dead command's lock nor leaves a working file behind.
#include "log/LogFixture.h"

#include "log/LogBusy.h"
#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include <signal.h>

using namespace tw;
using namespace tw::test;

namespace {

constexpr int kSeeds = 200;
// Rows enough for the import to drop the other orders' indexes and make
// them again once (LogImport.cpp: 20,000 and more, beside a small log).
constexpr int kImportRows = 25000;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKills = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kKills = 8;
#else
constexpr int kKills = 24;
#endif
#else
constexpr int kKills = 24;
#endif

const QStringList kIndexes{QStringLiteral("entries_by_alkalinity"), QStringLiteral("entries_by_calcium"),
                           QStringLiteral("entries_by_comment"),    QStringLiteral("entries_by_ph"),
                           QStringLiteral("entries_by_temp"),       QStringLiteral("entries_by_time")};

// One process of the four, and what it has confirmed so far.
struct Writer {
    QStringList args;
    std::unique_ptr<QProcess> process;
    QByteArray pending;   // output not yet a whole line
    QStringList confirmed;

    void start()
    {
        process = std::make_unique<QProcess>();
        process->start(QStringLiteral(TIDEWELL_ATTACK_PROBE), args);
        QVERIFY2(process->waitForStarted(5000), qPrintable(process->errorString()));
    }
    void readConfirmed()
    {
        pending += process->readAllStandardOutput();
        const qsizetype end = pending.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : pending.left(end).split('\n'))
            confirmed << QString::fromUtf8(line);
        pending.remove(0, end + 1);
    }
    // Killed, and what it said before it died.
    void kill()
    {
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished(10000);
        readConfirmed();
        // A line cut off by the kill was never confirmed.
        pending.clear();
        const QByteArray errors = process->readAllStandardError();
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
};

QStringList column(const QString &path, const QString &sql)
{
    QStringList out;
    const QString name = QStringLiteral("look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

void writeImportFile(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray text = "Date & Time,pH,Temp,CH,TA,Comments\r\n";
    const QDateTime start(QDate(2019, 1, 1), QTime(6, 0), Qt::UTC);
    for (int i = 0; i < kImportRows; ++i)
        text += QStringLiteral("%1,%2,%3,%4,%5,imp-%6\r\n")
                    .arg(start.addSecs(qint64(i) * 600).toString(Qt::ISODate))
                    .arg(7.0 + (i % 100) / 100.0)
                    .arg(60 + i % 30)
                    .arg(200 + i % 300)
                    .arg(80 + i % 70)
                    .arg(i)
                    .toUtf8();
    QCOMPARE(f.write(text), qint64(text.size()));
}

} // namespace

class TestKilledMidway : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath(QStringLiteral("tidewell-log.sqlite")); }

    // What must hold of the log whatever moment the last kill came at.
    void checkTheLog(const std::map<QString, Writer> &writers)
    {
        const QString path = logPath();
        QCOMPARE(integrityCheck(path), QStringLiteral("ok"));
        QCOMPARE(column(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                             "tbl_name = 'entries' ORDER BY name")),
                 kIndexes);
        QCOMPARE(column(path, QStringLiteral("SELECT (SELECT n FROM entries_count) = count(*) FROM entries")),
                 QStringList{QStringLiteral("1")});
        // The import: all of it or none, each row once.
        const QStringList imported = column(path, QStringLiteral("SELECT count(*), count(DISTINCT comment) FROM "
                                                                 "entries WHERE comment LIKE 'imp-%'"));
        const QStringList distinct = column(path, QStringLiteral("SELECT count(DISTINCT comment) FROM entries "
                                                                 "WHERE comment LIKE 'imp-%'"));
        QVERIFY2(imported == QStringList{QStringLiteral("0")}
                     || imported == QStringList{QString::number(kImportRows)},
                 qPrintable(imported.join(',')));
        QCOMPARE(distinct, imported);
        // Every append confirmed is there.
        const QStringList appendedList = column(path, QStringLiteral("SELECT comment FROM entries WHERE comment "
                                                                     "LIKE 'A-%' OR comment LIKE 'B-%'"));
        const QSet<QString> appended(appendedList.begin(), appendedList.end());
        for (const char *tag : {"A", "B"})
            for (const QString &line : writers.at(QString::fromLatin1(tag)).confirmed)
                QVERIFY2(appended.contains(line.section(QLatin1Char(' '), 1)), qPrintable(line));
        // Every comment confirmed is there, or one made after it.
        std::map<qint64, qint64> lastConfirmed;
        for (const QString &line : writers.at(QStringLiteral("comments")).confirmed)
            lastConfirmed[line.section(QLatin1Char(' '), 1, 1).toLongLong()] =
                line.section(QLatin1Char(' '), 2, 2).toLongLong();
        const QStringList seeds =
            column(path, QStringLiteral("SELECT id || ' ' || comment FROM entries WHERE id <= %1").arg(kSeeds));
        QCOMPARE(seeds.size(), kSeeds);
        for (const QString &seed : seeds) {
            const qint64 id = seed.section(QLatin1Char(' '), 0, 0).toLongLong();
            const QString comment = seed.section(QLatin1Char(' '), 1);
            const qint64 version = comment.section(QStringLiteral("-v"), 1).toLongLong();
            if (lastConfirmed.count(id))
                QVERIFY2(version >= lastConfirmed[id], qPrintable(seed));
        }
    }

private slots:
    void killedAtAnyMomentLosesNothing()
    {
        QList<LogEntry> seeds;
        for (int i = 1; i <= kSeeds; ++i)
            seeds << LogEntry{0, QDateTime(QDate(2018, 1, 1), QTime(9, 0), Qt::UTC).addDays(i),
                              {"7.4", "80", "300", "100"}, QStringLiteral("seed-%1").arg(i), true};
        QVERIFY(TestLog(logPath()).appendAll(seeds).ok());
        const QString csv = m_dir.filePath(QStringLiteral("import.csv"));
        writeImportFile(csv);

        std::map<QString, Writer> writers;
        writers[QStringLiteral("import")].args = {QStringLiteral("import-undo-loop"), logPath(), csv};
        writers[QStringLiteral("comments")].args = {QStringLiteral("comment-loop"), logPath(), QStringLiteral("1"),
                                                    QString::number(kSeeds), QStringLiteral("1")};
        writers[QStringLiteral("A")].args = {QStringLiteral("append-loop"), logPath(), QStringLiteral("A")};
        writers[QStringLiteral("B")].args = {QStringLiteral("append-loop"), logPath(), QStringLiteral("B")};
        for (auto &[name, writer] : writers)
            writer.start();

        QRandomGenerator random(20260601);
        std::map<QString, int> kills;
        for (int round = 0; round < kKills; ++round) {
            // The importer most often: its moments are the most varied.
            const QString victim = random.bounded(3) > 0 ? QStringLiteral("import")
                : random.bounded(2) > 0                  ? QStringLiteral("comments")
                                                         : QStringLiteral("A");
            QTest::qWait(int(random.bounded(2000)));
            for (auto &[name, writer] : writers)
                writer.readConfirmed();
            Writer &dying = writers[victim];
            QVERIFY2(dying.process->state() == QProcess::Running,
                     qPrintable(victim + QStringLiteral(": ") + dying.process->readAllStandardError()));
            dying.kill();
            ++kills[victim];
            checkTheLog(writers);
            // No command of the dead one's is still said to run.
            if (victim == QLatin1String("import"))
                QVERIFY(!LogBusyLock::running(logPath()));
            // Its edits numbered on from those of its last life.
            if (victim == QLatin1String("comments"))
                dying.args.last() = QString::number(qint64(kills[victim]) * 100000000);
            dying.start();
        }
        for (auto &[name, writer] : writers)
            writer.kill();
        checkTheLog(writers);
        qInfo("%d kills: %d of the importer, %d of the comment editor, %d of an appender; %lld imports "
              "confirmed, %lld comments, %lld appends",
              kKills, kills[QStringLiteral("import")], kills[QStringLiteral("comments")], kills[QStringLiteral("A")],
              qint64(writers[QStringLiteral("import")].confirmed.filter(QStringLiteral("IMPORTED")).size()),
              qint64(writers[QStringLiteral("comments")].confirmed.size()),
              qint64(writers[QStringLiteral("A")].confirmed.size() + writers[QStringLiteral("B")].confirmed.size()));

        // The next write of all: at once, and it leaves only the log's own files.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(TestLog(logPath()).append({"7.4", "80", "300", "100"}, QStringLiteral("after")).ok());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("import.csv"));
        QCOMPARE(left, (QStringList{QStringLiteral("tidewell-log.sqlite"), QStringLiteral("tidewell-log.sqlite-lock")}));
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestKilledMidway tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_killedmidway.moc"
