// Other Tidewells at the same time, as second processes: several making
// the log at once, two appending at once, a writer holding the log while
// this one views it or waits to write. Slow: it waits for them by design.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

using tw::TestLog;
using namespace tw::test;

// Runs probe processes against the same log file that this process uses, and checks that no entry
// is lost, doubled or refused without need. Probes started with "hold" occupy the log for a given
// time, and a test waits for their first output before it starts its own work. Probes started with
// "append" write a given number of entries, and their exit code and error output are read once
// they have finished. Only then is the file examined as a whole.
class TestLogConcurrency : public LogFileTest {
    Q_OBJECT

private slots:
    void viewingNeverWaitsForAWriter()
    {
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(30)).ok());
        QProcess holder;
        startProbe(holder, {"hold", m_path, "3000"});
        // The probe's first output is the sign to go on. Without this wait the reads could be over
        // before the probe had even reached the log.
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
        // The hold lasts 3000 ms, so reads that waited for it would take far longer than the one
        // second allowed.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(holder.waitForFinished(10000));
    }

    // Four Tidewells make a log that is not there yet, all at once.
    void severalProcessesMakeTheLogAtOnce()
    {
        // Whether the processes collide depends on timing, so the race is run eight times, each
        // from an empty place.
        for (int round = 0; round < 8; ++round) {
            QFile::remove(m_path);
            // Files that belong beside the log must go as well, or the next round would not be a
            // true first use.
            for (const QString &f : logFiles(m_path))
                QFile::remove(f);
            // A QProcess can be neither copied nor moved, so the vector holds pointers.
            std::vector<std::unique_ptr<QProcess>> probes;
            for (int p = 0; p < 4; ++p) {
                probes.push_back(std::make_unique<QProcess>());
                startProbe(*probes.back(), {"append", m_path, "20", QStringLiteral("P%1").arg(p)});
            }
            // All four were started before the first wait, so waiting for them in turn does not
            // put them in sequence.
            for (auto &p : probes) {
                QVERIFY(p->waitForFinished(60000));
                const QByteArray err = p->readAllStandardError();
                QVERIFY2(p->exitCode() == 0, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(err))));
                QVERIFY2(!err.contains("NOTICE"), err.constData());
            }
            // 4 processes with 20 entries each make 80; fewer would mean that one of them replaced
            // a log another had already written to.
            QCOMPARE(storedComments(m_path).size(), 80);
            QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        }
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
            // The hold is 1200 ms, but part of it may pass before the clock starts. Asking for
            // more than 500 still proves a wait and leaves room for that.
            QVERIFY(timer.elapsed() > 500);
            QVERIFY(holder.waitForFinished(10000));
        }
        {
            QProcess holder;
            startProbe(holder, {"hold", m_path, "3000"});
            QVERIFY(holder.waitForReadyRead(5000));
            // Its patience of 300 must stay well below the hold of 3000, or the append would
            // succeed after all.
            TestLog impatient(m_path, TestLog::Options{300});
            const auto added = impatient.append(kReadings, QStringLiteral("refused"));
            QVERIFY(!added.ok());
            QVERIFY2(added.error.contains(QStringLiteral("busy")), qPrintable(added.error));
            QVERIFY(holder.waitForFinished(10000));
        }
        // The first entry and the one that waited make 2; the refused one must not turn up later.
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
        // This process is the third writer, working while both probes may be running.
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
        // 150 + 150 + 40 = 340, and one more when the log was seeded first.
        QCOMPARE(stored.size(), 340 + (fresh ? 0 : 1));
        // Each probe's output gives the ids and comments it was told were stored. Looking them up
        // in the file shows whether a confirmed entry was lost or its id went to another.
        const QMap<qint64, QString> confirmedA = confirmedBy(a.readAllStandardOutput());
        const QMap<qint64, QString> confirmedB = confirmedBy(b.readAllStandardOutput());
        QCOMPARE(confirmedA.size(), 150);
        QCOMPARE(confirmedB.size(), 150);
        for (const auto *confirmed : {&confirmedA, &confirmedB})
            for (auto it = confirmed->begin(); it != confirmed->end(); ++it)
                QCOMPARE(stored.value(it.key()), it.value());
        // The comments are meant to differ from one another, so a set smaller than the list would
        // reveal an entry stored twice.
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
        verifyCounted(m_path, "three processes appending");
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
    }
};

TIDEWELL_LOG_TEST_MAIN(TestLogConcurrency)

#include "tst_logconcurrency.moc"
