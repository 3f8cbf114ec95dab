// Clear and the copies the log makes of itself: a clear removes only what
// was counted and gives the space back; the dated safety copy beside the
// log holds what a clear removes, only the newest few are kept; a copy,
// restore or import stopped part way leaves nothing behind.
#include "LogStorageFixture.h"

#include "log/TestLog.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using tw::LogEntry;
using tw::TestLog;
using namespace tw::test;

namespace {

// Files made under a working name and not (yet) renamed into place.
QStringList halfMadeFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new-"));
}

} // namespace

class TestLogCopies : public LogFileTest {
    Q_OBJECT

private slots:
    // The question counted five; three more arrive before the answer.
    void clearDeletesOnlyWhatWasCounted()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(5)).ok());
        const auto tally = log.tally();
        QVERIFY2(tally.ok(), qPrintable(tally.error));
        QCOMPARE(tally.value.count, 5);
        QVERIFY(TestLog(m_path).appendAll(sampleEntries(3)).ok());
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
        const QString path = log.safetyCopyPath(tw::kBeforeClear);
        tw::LogSafetyCopy copy(m_path, path);
        if (meanwhile != QLatin1String("late")) {
            copy.start();
            QVERIFY(copy.wait());
        }
        if (meanwhile == QLatin1String("edit"))
        {
            TestLog other(m_path);
            QVERIFY(other.updateComment(other.entry(tally.value.newestId - 3).value, QStringLiteral("edited elsewhere")).ok());
        }
        if (meanwhile == QLatin1String("add"))
            QVERIFY(TestLog(m_path).append(kReadings, QStringLiteral("added elsewhere")).ok());
        const QStringList before = sortedComments(m_path);
        const auto cleared = log.clearUpTo(tally.value.newestId, &copy, [] { return true; });
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(cleared.value.removed, 50);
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
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit tight = old;
                tight.rlim_cur = rlim_t(QFileInfo(m_path).size() / 2);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
            }
            // Stopped at the first ask, long before the copy can be whole.
            cleared = log.clearUpTo(log.tally().value.newestId, &copy, [&] { return diskFull; });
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
        QVERIFY(log.appendAll(sampleEntries(20000, 200)).ok());
        QVERIFY(QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size() > 4'000'000);
        const auto cleared = log.clearUpTo(log.tally().value.newestId);
        QVERIFY2(cleared.ok(), qPrintable(cleared.error));
        QCOMPARE(cleared.value.removed, 20000);
        // Soon after, without waiting in the command.
        const auto size = [&] {
            return QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(size() < 200'000, qPrintable(QString::number(size())), 10000);
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        // Ids still are never reused.
        QVERIFY(log.append(kReadings, {}).value > 20000);
    }

    // Each dated copy beside the log is whole; only the newest few stay.
    void safetyCopiesKeepTheNewestFew()
    {
        TestLog log(m_path);
        QVERIFY(log.appendAll(sampleEntries(3)).ok());
        QStringList made;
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
        const auto stop = [&] { return ++asked > 1; };
        const auto stopped = log.backupTo(target, [&] { return !stop(); });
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
        QVERIFY(opened.ok() && !opened.value);
        QCOMPARE(halfMadeFiles(m_dir),
                 QStringList());

        // A restore stopped part way leaves the log as it was.
        const auto copy = log.openBackup(target);
        QVERIFY2(copy.ok() && copy.value, qPrintable(copy.error));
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
};

TIDEWELL_LOG_TEST_MAIN(TestLogCopies)

#include "tst_logcopies.moc"
