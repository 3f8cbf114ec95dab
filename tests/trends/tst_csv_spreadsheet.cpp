// The exported log as a real spreadsheet reads it (Gnumeric's ssconvert):
// the times are dates and times, the readings numbers, the comments text,
// and a comment that would run as a formula is text. Before, a time with
// its offset in it ("2024-06-01T09:30:00+02:00") was read as text, so the
// log could not be sorted or charted by date there.
#include "ui/logmodule/CsvExport.h"

#include "core/CsvImport.h"
#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using tw::LogEntry;
using tw::TestLog;

namespace {

// A cell of the sheet as Gnumeric keeps it: its kind (40 a number, dates
// and times among them, 60 text), its format, and what it holds.
struct Cell {
    int valueType = 0;
    QString format;
    QString content;
    bool formula = false;
};

// The cells of the first sheet by (row, column), from the file ssconvert
// writes (gzipped XML).
std::map<std::pair<int, int>, Cell> cellsOf(const QString &gnumeric)
{
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gnumeric});
    gunzip.waitForFinished(30000);
    const QString xml = QString::fromUtf8(gunzip.readAllStandardOutput());
    std::map<std::pair<int, int>, Cell> cells;
    static const QRegularExpression cell(
        QStringLiteral("<gnm:Cell Row=\"(\\d+)\" Col=\"(\\d+)\"([^>]*)>([^<]*)</gnm:Cell>"));
    static const QRegularExpression type(QStringLiteral("ValueType=\"(\\d+)\""));
    static const QRegularExpression format(QStringLiteral("ValueFormat=\"([^\"]*)\""));
    for (auto it = cell.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Cell c;
        const QString attributes = m.captured(3);
        c.valueType = type.match(attributes).captured(1).toInt();
        c.format = format.match(attributes).captured(1);
        c.content = m.captured(4);
        // A formula has no ValueType of its own: its text is the expression.
        c.formula = c.valueType == 0 && c.content.startsWith(QLatin1Char('='));
        cells[{m.captured(1).toInt(), m.captured(2).toInt()}] = c;
    }
    return cells;
}

} // namespace

class TestCsvSpreadsheet : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void aSpreadsheetReadsEachColumnAsWhatItIs()
    {
        const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        if (ssconvert.isEmpty())
            QSKIP("ssconvert (Debian package gnumeric) is not installed");
        const QString logPath = m_dir.filePath(QStringLiteral("log.sqlite"));
        TestLog log(logPath);
        const auto at = [](const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); };
        QVERIFY(log.appendAll({
            {0, at("2024-06-01T07:30:00Z"), {"7.1", "-5", "180", "70"}, "first, \"opening\" test\r\nsecond", true},
            {0, at("2024-06-10T08:15:00Z"), {"7.4", "80", "1,000", "110"}, "=HYPERLINK(\"x\",\"y\")", true},
            {0, at("2024-12-20T18:00:00Z"), {"+7.9", "84", "420", "-1E-3"}, "-5 is not a formula either", true},
        }).ok());
        const QString csv = m_dir.filePath(QStringLiteral("log.csv"));
        QCOMPARE(tw::ui::writeCsvFile(csv, log).error, QString());
        const QString sheet = m_dir.filePath(QStringLiteral("log.gnumeric"));
        QProcess convert;
        convert.start(ssconvert, {csv, sheet});
        QVERIFY(convert.waitForFinished(60000));
        QCOMPARE(convert.exitCode(), 0);
        const auto cells = cellsOf(sheet);
        QVERIFY(!cells.empty());

        for (int row = 1; row <= 3; ++row) {
            const Cell time = cells.at({row, 0});
            QVERIFY2(time.valueType == 40 && time.format.contains(QStringLiteral("yy")),
                     qPrintable(QStringLiteral("row %1: %2 %3 %4").arg(row).arg(time.valueType).arg(time.format, time.content)));
            for (int column = 1; column <= 4; ++column)
                QVERIFY2(cells.at({row, column}).valueType == 40,
                         qPrintable(QStringLiteral("row %1, column %2: %3").arg(row).arg(column).arg(cells.at({row, column}).content)));
            QCOMPARE(cells.at({row, 5}).valueType, 60);
            QCOMPARE(cells.at({row, 6}).valueType, 60);
        }
        // The time of day is in the date: 07:30 UTC is 09:30 in Berlin in June.
        const double day = cells.at({1, 0}).content.toDouble();
        QVERIFY2(std::abs((day - std::floor(day)) * 24 * 60 - 9.5 * 60) < 0.01, qPrintable(QString::number(day, 'f', 12)));
        QCOMPARE(cells.at({3, 6}).content, QStringLiteral("UTC+01:00"));
        // The guarded comments are text, not formulas.
        QVERIFY(!cells.at({2, 5}).formula);
        QVERIFY(cells.at({2, 5}).content.contains(QStringLiteral("HYPERLINK")));
        QVERIFY(!cells.at({3, 5}).formula);

        // And the file reads back into the log as it went out.
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const tw::CsvImport read = tw::readLogCsv(file.readAll().toStdString());
        QVERIFY(read.fileError.empty());
        QCOMPARE(read.refused.size(), std::size_t(0));
        QCOMPARE(read.rows.size(), std::size_t(3));
        QCOMPARE(read.rows[0].testedAt, at("2024-06-01T07:30:00Z").toSecsSinceEpoch());
        QCOMPARE(read.rows[2].testedAt, at("2024-12-20T18:00:00Z").toSecsSinceEpoch());
        QCOMPARE(read.rows[1].row.comment, std::string("=HYPERLINK(\"x\",\"y\")"));
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestCsvSpreadsheet tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_csv_spreadsheet.moc"
