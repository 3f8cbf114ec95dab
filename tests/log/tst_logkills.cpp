// Tidewells killed (SIGKILL) at any moment while they append, restore,
// import or clear: the log is the one before or the one after, whole,
// and every entry a killed process confirmed is there. Slow: twenty
// killed rounds and more a case.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include "core/Csv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using tw::LogEntry;
using tw::TestLog;
using namespace tw::test;

namespace {

// Entries whose comments name them ("<tag>-<n>"), an hour apart from `start`.
QList<LogEntry> taggedEntries(const char *tag, int count, const QDateTime &start)
{
    QList<LogEntry> many;
    for (int i = 0; i < count; ++i)
        many << LogEntry{0, start.addSecs(qint64(i) * 3600), {"7.4", "81", "320", "105"},
                         QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i), true};
    return many;
}

} // namespace

class TestLogKills : public LogFileTest {
    Q_OBJECT

private slots:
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
        const QString backupA = m_dir + QStringLiteral("/a.sqlite");
        const QString source = m_dir + (csv ? QStringLiteral("/b.csv") : QStringLiteral("/b.sqlite"));
        {
            TestLog log(m_path);
            QVERIFY(log.appendAll(a).ok());
            QVERIFY(log.backupTo(backupA).ok());
        }
        if (csv) {
            std::string text;
            tw::appendCsvHeader(text);
            for (const LogEntry &e : b)
                tw::appendCsvRecord(text, {e.testedAt.toString(Qt::ISODate).toStdString(), "7.4", "81",
                                           "320", "105", e.comment.toStdString()});
            writeBytes(source, QByteArray::fromStdString(text));
        } else {
            TestLog other(m_dir + QStringLiteral("/b-log.sqlite"));
            QVERIFY(other.appendAll(b).ok());
            QVERIFY(other.backupTo(source).ok());
        }
        const QStringList before = sortedComments(m_path);
        QStringList after = before;
        for (const LogEntry &e : b)
            after << e.comment;
        after.sort();
        if (clear)
            after.clear();

        int restores = 0, imports = 0, round = 0;
        auto *random = QRandomGenerator::global();
        // Twenty rounds at least, and more on a loaded machine (each commit
        // takes longer there) until enough commits were cut into.
        for (; round < 20 || ((restores <= 20 || imports <= 20) && round < 80); ++round) {
            QProcess child;
            startProbe(child, clear ? QStringList{"restore-clear-loop", m_path, backupA}
                                    : QStringList{"restore-import-loop", m_path, backupA, source});
            QTest::qWait(random->bounded(30, 400));
            child.kill();   // SIGKILL
            child.waitForFinished(10000);
            const QByteArray out = child.readAllStandardOutput();
            restores += int(out.count("OK restore"));
            imports += int(out.count(clear ? "OK clear" : "OK import"));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());
            QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
            const QStringList stored = sortedComments(m_path);
            QVERIFY2(stored == before || stored == after,
                     qPrintable(QStringLiteral("round %1: %2 entries, a mixture").arg(round).arg(stored.size())));
            verifyCounted(m_path, "a killed restore, import or clear");
            if (clear && stored.isEmpty()) {
                // The copy was whole on disk before the clear committed.
                const QStringList copies = QDir(m_dir).entryList(
                    {QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files, QDir::Time);
                QVERIFY(!copies.isEmpty());
                QCOMPARE(sortedComments(m_dir + QLatin1Char('/') + copies.first()), before);
            }
        }
        qInfo("%d restores and %d %s committed over %d killed rounds", restores, imports,
              clear ? "clears" : "imports", round);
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
            if (creation) {
                for (const QString &f : logFiles(m_path))
                    QFile::remove(f);
                confirmed.clear();
            }
            std::vector<std::unique_ptr<QProcess>> children;
            for (int p = 0; p < 4; ++p) {
                children.push_back(std::make_unique<QProcess>());
                startProbe(*children.back(), {"append-loop", m_path, QStringLiteral("R%1P%2").arg(round).arg(p)});
            }
            QTest::qWait(creation ? random->bounded(0, 41) : random->bounded(20, 300));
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
            for (auto it = confirmed.begin(); it != confirmed.end(); ++it)
                QVERIFY2(stored.value(it.key()) == it.value(),
                         qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(it.value())));
            if (QFileInfo::exists(m_path))
                verifyCounted(m_path, "four killed appenders");
        }
        qInfo("%d entries confirmed over 20 rounds of 4 killed children", int(confirmed.size()));
        QVERIFY2(creation || confirmed.size() > 20, "the children confirmed too few entries to prove anything");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        // Nothing was taken for damage, and the log takes writes as before.
        const auto added = TestLog(m_path).append(kReadings, QStringLiteral("after"));
        QVERIFY2(added.ok() && added.notice.isEmpty(), qPrintable(added.error + added.notice));
        QCOMPARE(QDir(m_dir).entryList({QStringLiteral("*damaged*")}).size(), 0);
    }
};

TIDEWELL_LOG_TEST_MAIN(TestLogKills)

#include "tst_logkills.moc"
