// Export to CSV: the file on disk streamed from a real log file, its times,
// what a failure, a full disk and Cancel leave behind, and the command with
// its save dialog and boxes.
#include "common/ModalProbe.h"
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"
#include "trends/CsvReader.h"

#include "ui/logmodule/CsvExport.h"

#include "core/StoredTime.h"

#include "log/TestLog.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

using tw::LogEntry;
using tw::TestLog;
using tw::test::answerSaveDialog;

namespace {

QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QList<LogEntry> manyEntries(int count)
{
    QList<LogEntry> list;
    const QDateTime first = at("2020-01-01T08:00:00Z");
    for (int i = 0; i < count; ++i)
        list << LogEntry{0, first.addSecs(qint64(i) * 3600), {"7.4", "80", "300", "100"},
                         QStringLiteral("test %1 with a comment long enough to fill a disk quickly").arg(i),
                         true};
    return list;
}

} // namespace

class TestCsvExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestLog> m_log;

    // A log of its own for each test, in a scratch folder.
    TestLog &freshLog(const QList<LogEntry> &entries)
    {
        m_log.reset();
        const QString path = m_dir.filePath(QStringLiteral("log/%1.sqlite").arg(QTest::currentTestFunction()));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        m_log = std::make_unique<TestLog>(path);
        if (!entries.isEmpty())
            m_log->appendAll(entries);
        return *m_log;
    }

private slots:
    void cleanup() { tw::test::verifyNoWindowLeft(); }
    void csvTimeIsLocalWithItsOffset_data();
    void csvTimeIsLocalWithItsOffset();
    void oneFormatAcrossTheZonesChanges();
    void fileHoldsTheLogOldestFirst();
    void storedTextsComeOutAsTheLogReadsThem_data();
    void storedTextsComeOutAsTheLogReadsThem();
    void fileIsOneMomentOfTheLog();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void fullDiskSaysSoAndKeepsTheOldFile();
    void cancelLeavesNoFile();
    void exportCommand();
    void emptyLogIsToldNotWritten();
};

// A time as a spreadsheet reads a date and time, local, with its offset
// from UTC in a cell of its own; read back, it is the time it was.
void TestCsvExport::csvTimeIsLocalWithItsOffset_data()
{
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("offset");
    // The suite runs in Europe/Berlin: winter +01:00, summer +02:00.
    QTest::newRow("winter") << "2024-01-15T12:00:00Z" << "2024-01-15 13:00:00" << "UTC+01:00";
    QTest::newRow("summer, next day") << "2024-07-15T23:59:59Z" << "2024-07-16 01:59:59" << "UTC+02:00";
    QTest::newRow("just after the change") << "2024-03-31T01:30:00Z" << "2024-03-31 03:30:00" << "UTC+02:00";
    QTest::newRow("just before the change") << "2024-03-31T00:59:59Z" << "2024-03-31 01:59:59" << "UTC+01:00";
    // The hour the clocks repeat in autumn, told apart by the offset.
    QTest::newRow("autumn, first 02:30") << "2024-10-27T00:30:00Z" << "2024-10-27 02:30:00" << "UTC+02:00";
    QTest::newRow("autumn, second 02:30") << "2024-10-27T01:30:00Z" << "2024-10-27 02:30:00" << "UTC+01:00";
    QTest::newRow("leap day") << "2024-02-29T23:00:00Z" << "2024-03-01 00:00:00" << "UTC+01:00";
    QTest::newRow("before 1970") << "1969-12-31T22:59:59Z" << "1969-12-31 23:59:59" << "UTC+01:00";
    // Berlin kept its local mean time, UTC+00:53:28, until 1893: an offset
    // of seconds, which "UTC+00:53" would put 28 seconds off. In UTC.
    QTest::newRow("local mean time, 1890") << "1890-06-01T12:00:00Z" << "1890-06-01 12:00:00" << "UTC+00:00";
    QTest::newRow("local mean time, year 1") << "0001-01-01T12:00:00Z" << "0001-01-01 12:00:00" << "UTC+00:00";
}

void TestCsvExport::csvTimeIsLocalWithItsOffset()
{
    QFETCH(QString, utc);
    QFETCH(QString, time);
    QFETCH(QString, offset);
    const QDateTime t = QDateTime::fromString(utc, Qt::ISODate);
    const auto [cellTime, cellOffset] = tw::ui::csvTime(t);
    QCOMPARE(QString::fromStdString(cellTime), time);
    QCOMPARE(QString::fromStdString(cellOffset), offset);
    const auto back = tw::StoredTime::parseLocal(cellTime, cellOffset);
    QVERIFY(back);
    QCOMPARE(back->seconds(), t.toSecsSinceEpoch());
}

// One formatter for a whole export, as it goes oldest first across several
// years of changes, and back: every time as Qt itself would show it.
void TestCsvExport::oneFormatAcrossTheZonesChanges()
{
    tw::ui::CsvTimeFormat format;
    const QDateTime from = at("2019-01-01T00:30:00Z");
    std::string time, offset;
    auto check = [&](qint64 hours) {
        const QDateTime t = from.addSecs(hours * 3600 + 17);
        const QDateTime local = t.toLocalTime();
        const int east = local.offsetFromUtc();
        const QString want = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral(" UTC%1%2:%3")
                  .arg(east < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                  .arg(std::abs(east) / 3600, 2, 10, QLatin1Char('0'))
                  .arg(std::abs(east) / 60 % 60, 2, 10, QLatin1Char('0'));
        format.format(t.toMSecsSinceEpoch(), time, offset);
        const QString got = QString::fromStdString(time + " " + offset);
        if (got != want)
            QFAIL(qPrintable(got + " != " + want));
    };
    for (qint64 h = 0; h < 6 * 365 * 24; h += 7)
        check(h);
    for (qint64 h = 6 * 365 * 24; h >= 0; h -= 13)
        check(h);
}

void TestCsvExport::fileHoldsTheLogOldestFirst()
{
    TestLog &log = freshLog({
        {0, at("2024-06-20T18:00:00Z"), {"7.9", "84", "420", "130"}, "=HYPERLINK(\"x\",\"y\")", true},
        {0, at("2024-06-01T07:30:00Z"), {"7.1", "-5", "180", "70"}, "first, \"opening\" test\r\nsecond", true},
        {0, at("2024-06-10T08:15:00Z"), {"7.4", "80", "350", "110"}, "Ünïcödé 🏊  -5", true},
    });
    const QString path = m_dir.filePath("log.csv");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'o'));
    }
    const tw::ui::CsvExportResult result = tw::ui::writeCsvFile(path, log);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.rows, 3);
    const auto records = tw::test::readCsv(readAll(path).toStdString());
    QVERIFY(records);
    using Row = std::vector<std::string>;
    const std::vector<Row> want = {
        {"Date & Time", "pH", "Temp", "CH", "TA", "Comments", "UTC offset"},
        {"2024-06-01 09:30:00", "7.1", "-5", "180", "70", "first, \"opening\" test\r\nsecond", "UTC+02:00"},
        {"2024-06-10 10:15:00", "7.4", "80", "350", "110", "Ünïcödé 🏊  -5", "UTC+02:00"},
        {"2024-06-20 20:00:00", "7.9", "84", "420", "130", "'=HYPERLINK(\"x\",\"y\")", "UTC+02:00"},
    };
    QCOMPARE(*records, want);
    // The old, longer file is replaced whole, and nothing else is left over.
    QCOMPARE(entriesIn(m_dir.path()), (QStringList{"log", "log.csv"}));
}

void TestCsvExport::storedTextsComeOutAsTheLogReadsThem_data()
{
    // SQL for what a file may hold: written by this program, by an older or
    // foreign one, or damaged by hand.
    QTest::addColumn<QString>("testedAt");
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("comment");
    QTest::newRow("plain") << "'2024-06-01T07:30:00Z'" << "'7.4'" << "'ok'";
    QTest::newRow("leap day") << "'2024-02-29T12:00:00Z'" << "'7.4'" << "''";
    QTest::newRow("no such day") << "'2023-02-29T12:00:00Z'" << "'7.4'" << "''";
    QTest::newRow("hour 24") << "'2024-06-01T24:00:00Z'" << "'7.4'" << "''";
    QTest::newRow("year 1") << "'0001-01-01T00:00:00Z'" << "'7.4'" << "''";
    QTest::newRow("year 9999") << "'9999-12-31T23:59:59Z'" << "'7.4'" << "''";
    QTest::newRow("sign for a year") << "'-001-01-01T00:00:00Z'" << "'7.4'" << "''";
    QTest::newRow("with an offset") << "'2024-06-01T09:30:00+02:00'" << "'7.4'" << "''";
    QTest::newRow("with a fraction") << "'2024-06-01T07:30:00.500Z'" << "'7.4'" << "''";
    QTest::newRow("no time") << "'yesterday'" << "'7.4'" << "''";
    QTest::newRow("time as a blob") << "CAST('2024-06-01T07:30:00Z' AS BLOB)" << "'7.4'" << "''";
    QTest::newRow("wide digits") << "'2024-06-01T07:30:00Z'" << "'７.4'" << "'Ünïcödé 🏊'";
    QTest::newRow("not UTF-8") << "'2024-06-01T07:30:00Z'" << "'7.4'" << "CAST(X'66FF6F' AS TEXT)";
    QTest::newRow("lone surrogate") << "'2024-06-01T07:30:00Z'" << "'7.4'" << "'a' || char(55296)";
    QTest::newRow("inner NUL") << "'2024-06-01T07:30:00Z'" << "CAST(X'370034' AS TEXT)" << "CAST(X'610062' AS TEXT)";
    QTest::newRow("blob") << "'2024-06-01T07:30:00Z'" << "X'372E34'" << "X'C3BC2C20C3A9'";
}

// Every stored cell comes out as the log's other reads give it, made UTF-8
// again, whatever odd bytes or time forms the file holds.
void TestCsvExport::storedTextsComeOutAsTheLogReadsThem()
{
    QFETCH(QString, testedAt);
    QFETCH(QString, ph);
    QFETCH(QString, comment);
    TestLog &log = freshLog(manyEntries(2));
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(log.filePath());
        QVERIFY(raw.open());
        QSqlQuery q(raw);
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, "
                                       "ph_value, temp_value, calcium_value, alkalinity_value, comment) "
                                       "VALUES (%1, %2, '80', '300', '100', 7.4, 80, 300, 100, %3)")
                            .arg(testedAt, ph, comment)),
                 qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("raw");

    const auto stored = log.entries({tw::LogColumn::TestedAt, Qt::AscendingOrder});
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.size(), 3);
    std::vector<tw::CsvRow> rows;
    tw::ui::CsvTimeFormat timeOf;
    for (const LogEntry &e : stored.value) {
        tw::CsvRow row{{}, tw::convertReadings(e.readings, [](const QString &t) { return t.toUtf8().toStdString(); }),
                       e.comment.toUtf8().toStdString()};
        timeOf.format(e.testedAt.toMSecsSinceEpoch(), row.time, row.offset);
        rows.push_back(row);
    }
    const QString path = m_dir.filePath("odd.csv");
    const tw::ui::CsvExportResult result = tw::ui::writeCsvFile(path, log);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.rows, 3);
    QCOMPARE(readAll(path), QByteArray::fromStdString(tw::csvDocument(rows)));
}

// Entries added and deleted by another Tidewell while the export runs: the
// file is the log as it was when the export began, not half of each.
void TestCsvExport::fileIsOneMomentOfTheLog()
{
    TestLog &log = freshLog(manyEntries(10000));
    TestLog other(log.filePath());
    QProgressDialog progress(QStringLiteral("Exporting"), QStringLiteral("Cancel"), 0, 10000);
    progress.setMinimumDuration(0);
    auto *bar = progress.findChild<QProgressBar *>();
    QVERIFY(bar);
    bool changed = false;
    connect(bar, &QProgressBar::valueChanged, &progress, [&](int value) {
        if (value == 0 || changed)
            return;
        changed = true;
        QVERIFY(other.append({"7.2", "78", "310", "90"}, "added meanwhile", at("2030-01-01T00:00:00Z")).ok());
        QVERIFY(other.remove(other.entry(10000).value).ok());
    });
    const QString path = m_dir.filePath("moment.csv");
    const tw::ui::CsvExportResult result = tw::ui::writeCsvFile(path, log, &progress);
    QVERIFY(changed);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.rows, 10000);
    const auto records = tw::test::readCsv(readAll(path).toStdString());
    QVERIFY(records);
    QCOMPARE(records->size(), 10001u);
    QCOMPARE(records->back().at(5), manyEntries(10000).last().comment.toStdString());
    QCOMPARE(log.count().value, 10000);   // the changes did happen
}

void TestCsvExport::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("target");
    // Tests run as root, so permissions stop nothing: the target's folder is
    // a regular file, or the target itself is a folder.
    QTest::newRow("folder is a file") << "notafolder" << "notafolder/log.csv";
    QTest::newRow("deeper") << "notafolder" << "notafolder/sub/log.csv";
    QTest::newRow("target is a folder") << "taken/" << "taken";
}

void TestCsvExport::failedWriteLeavesNoFile()
{
    QFETCH(QString, blocker);
    QFETCH(QString, target);
    TestLog &log = freshLog(manyEntries(3));
    QTemporaryDir dir;
    if (blocker.endsWith('/')) {
        QVERIFY(QDir(dir.path()).mkdir(blocker));
    } else {
        QFile f(dir.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QStringList before = entriesIn(dir.path());
    const QString error = tw::ui::writeCsvFile(dir.filePath(target), log).error;
    QVERIFY2(error.startsWith("The log could not be exported to " + QDir::toNativeSeparators(dir.filePath(target))),
             qPrintable(error));
    QVERIFY(error.endsWith("No file was written."));
    QCOMPARE(entriesIn(dir.path()), before);
    if (blocker.endsWith('/'))
        QVERIFY(entriesIn(dir.filePath(target)).isEmpty());
    else
        QCOMPARE(readAll(dir.filePath(blocker)), QByteArray("keep"));
}

// A disk that runs out of room (here: the process's file-size limit, which
// binds root too) is named as such, not "Unknown error", through the real
// command and its box; the old file stays as it was.
void TestCsvExport::fullDiskSaysSoAndKeepsTheOldFile()
{
    TestLog &log = freshLog(manyEntries(3000));
    QVERIFY(log.count().value == 3000);
    QTemporaryDir dir;
    const QString path = dir.filePath("season.csv");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old export");
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    answerSaveDialog(path, nullptr);
    // Yes to the dialog's own question whether to replace the old file.
    const auto boxes = tw::test::answerBoxes([&] { tw::ui::exportLogToCsv(log, nullptr); }, QMessageBox::Yes);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    QCOMPARE(boxes.size(), 2u);
    const auto *box = &boxes[1];
    QCOMPARE(box->title, QStringLiteral("Pool Test Log"));
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->text, "The log could not be exported to " + QDir::toNativeSeparators(path)
                            + ".\n\nThere is not enough free space on the disk.\n\nNo file was written.");
    QCOMPARE(readAll(path), QByteArray("the old export"));
    QCOMPARE(entriesIn(dir.path()), QStringList{"season.csv"});
}

// Cancel in the progress dialog: no file, the old one intact, no leftovers.
void TestCsvExport::cancelLeavesNoFile()
{
    TestLog &log = freshLog(manyEntries(20000));
    QTemporaryDir dir;
    const QString path = dir.filePath("season.csv");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old export");
    }
    QProgressDialog progress(QStringLiteral("Exporting"), QStringLiteral("Cancel"), 0, 20000);
    progress.setMinimumDuration(0);
    int seen = 0;
    auto *bar = progress.findChild<QProgressBar *>();
    QVERIFY(bar);
    // The user presses Cancel once the first rows are written.
    connect(bar, &QProgressBar::valueChanged, &progress, [&](int value) {
        if (value > 0 && seen++ == 0)
            progress.cancel();
    });
    const tw::ui::CsvExportResult result = tw::ui::writeCsvFile(path, log, &progress);
    QVERIFY(result.cancelled);
    QVERIFY(result.rows > 0 && result.rows < 20000);
    QCOMPARE(result.error, QString());
    QCOMPARE(readAll(path), QByteArray("the old export"));
    QCOMPARE(entriesIn(dir.path()), QStringList{"season.csv"});

    // Without an old file, nothing at all is left.
    QFile::remove(path);
    seen = 0;
    progress.reset();
    QVERIFY(tw::ui::writeCsvFile(path, log, &progress).cancelled);
    QVERIFY(entriesIn(dir.path()).isEmpty());
}

void TestCsvExport::exportCommand()
{
    TestLog &log = freshLog(manyEntries(1));
    QTemporaryDir dir;

    // Cancel: nothing is written or said.
    QString offered;
    answerSaveDialog({}, &offered);
    auto boxes = tw::test::answerBoxes([&] { tw::ui::exportLogToCsv(log, nullptr); }, QMessageBox::Ok, 500);
    QVERIFY(boxes.empty());
    QVERIFY(entriesIn(dir.path()).isEmpty());
    QCOMPARE(QFileInfo(offered).fileName(),
             "pool-test-log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".csv");
    // The documents folder, or the home folder where there is none.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(QFileInfo(offered).absolutePath(),
             QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());

    // A name without extension becomes a .csv file, and the user is told where.
    answerSaveDialog(dir.filePath("mylog"), nullptr);
    auto box = tw::test::answerBox([&] { tw::ui::exportLogToCsv(log, nullptr); });
    QVERIFY(box);
    const QString written = dir.filePath("mylog.csv");
    QCOMPARE(box->title, QStringLiteral("Pool Test Log"));
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QCOMPARE(box->text, "1 entry was exported to " + QDir::toNativeSeparators(written) + ".");
    QCOMPARE(box->buttons, QStringList{"OK"});
    const auto records = tw::test::readCsv(readAll(written).toStdString());
    QVERIFY(records);
    QCOMPARE(records->size(), 2u);

    // A place that cannot be written: the reason, and no file.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath("blocker/log.csv");
    answerSaveDialog(bad, nullptr);
    box = tw::test::answerBox([&] { tw::ui::exportLogToCsv(log, nullptr); });
    QVERIFY(box);
    QCOMPARE(box->icon, QMessageBox::Critical);
    QVERIFY2(box->text.startsWith("The log could not be exported to " + QDir::toNativeSeparators(bad)),
             qPrintable(box->text));
    QVERIFY(!QFileInfo::exists(bad));
}

// An empty log is told as such before any dialog, and no file of headers
// alone is written.
void TestCsvExport::emptyLogIsToldNotWritten()
{
    TestLog &log = freshLog({});
    // Were a save dialog to come, nobody would answer it and no box be seen.
    const auto boxes = tw::test::answerBoxes([&] { tw::ui::exportLogToCsv(log, nullptr); });
    QCOMPARE(boxes.size(), 1u);
    QCOMPARE(boxes[0].title, QStringLiteral("Pool Test Log"));
    QCOMPARE(boxes[0].icon, QMessageBox::NoIcon);
    QCOMPARE(boxes[0].text, QStringLiteral("The log is empty: there is nothing to export."));
    QCOMPARE(boxes[0].buttons, QStringList{"OK"});
}

TIDEWELL_GUI_TEST_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
