// Log > Import… through the window as a user meets it: a CSV file saved
// with CR line ends comes in whole (it was a successful import of nothing),
// lines that break Append's rules are named and nothing is added, and a log
// exported by this Tidewell, times for a spreadsheet and all, comes back
// into another log exactly.
#include "LogWindowDriver.h"

#include "common/TestMain.h"

#include <QFile>

using namespace tw;
using namespace tw::test;
using tw::ui::frmLog;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    void aFileWithCarriageReturnsAloneComesInWhole()
    {
        m_d.seed(taggedEntries("kept", 1, QDate(2026, 4, 1)));
        const QString csv = m_d.elsewhere(QStringLiteral("old-mac.csv"));
        writeFile(csv, "Date & Time,pH,Temp,CH,TA,Comments\r"
                       "2026-05-01T09:00:00+02:00,7.4,80,300,100,first\r"
                       "2026-05-02T09:00:00+02:00,7.5,81,310,105,\"second,\rtwo lines\"\r");
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const ModalScript seen = LogWindowDriver::trigger(window, "actImport", {}, csv);
        QCOMPARE(seen.boxes.size(), size_t(1));
        QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("2 entries added to the log")),
                 qPrintable(seen.boxes[0].text));
        QTRY_COMPARE(window->model()->rowCount(), 3);
        QVERIFY(storedRows(m_d.logPath()).contains(QStringLiteral("'second,\rtwo lines'")));
    }

    // Append's rules hold for every line: the box names each one broken and
    // the log is left as it was.
    void linesThatBreakAppendsRulesAreNamed()
    {
        m_d.seed(taggedEntries("kept", 1, QDate(2026, 4, 1)));
        const QString before = storedRows(m_d.logPath());
        const QString csv = m_d.elsewhere(QStringLiteral("rules.csv"));
        writeFile(csv, "Date & Time,pH,Temp,CH,TA,Comments\r\n"
                       "2026-05-01T09:00:00+02:00,7.4,80,300,100,fine\r\n"
                       "9999-05-01T09:00:00Z,7.4,80,300,100,from the future\r\n"
                       "2026-05-03T09:00:00+02:00,7.4,80,300,100," + QByteArray(10001, 'c') + "\r\n");
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const ModalScript seen = LogWindowDriver::trigger(window, "actImport", {}, csv);
        QCOMPARE(seen.boxes.size(), size_t(1));
        const QString text = seen.boxes[0].text;
        QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(text.contains(QStringLiteral("2 lines cannot be entries")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Line 3: the time \"9999-05-01T09:00:00Z\" is later than now")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Line 4: its comment is 10,001 characters long")), qPrintable(text));
        QCOMPARE(storedRows(m_d.logPath()), before);
    }

    // Export, then Import into an empty log: the same entries, the file's
    // times read back from their local form and offset.
    void anExportComesBackIntoAnotherLog()
    {
        const QList<LogEntry> entries{
            // 02:30 twice in Berlin: before and after the clocks go back.
            {0, QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC), {"7.4", "80", "300", "100"}, "02:30 summer time", true},
            {0, QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC), {"7.4", "80", "300", "100"}, "02:30 winter time", true},
            {0, QDateTime(QDate(2026, 6, 1), QTime(7, 15), Qt::UTC), {"+7.2", "-5", "1,000", "1E2"}, "=SUM(A1) and \"quotes\"", true},
        };
        m_d.seed(entries);
        const QString exported = storedRows(m_d.logPath());
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const QString csv = m_d.elsewhere(QStringLiteral("round.csv"));
        LogWindowDriver::trigger(window, "actExportCsv", {}, csv);
        QVERIFY(readFile(csv).startsWith("Date & Time,pH,Temp,CH,TA,Comments,UTC offset\r\n"));
        // Emptied meanwhile (as by another Tidewell), then the file imported.
        QVERIFY(TestLog(m_d.logPath()).clear().ok());
        QTRY_COMPARE(window->model()->rowCount(), 0);
        const ModalScript seen = LogWindowDriver::trigger(window, "actImport", {}, csv);
        QCOMPARE(seen.boxes.size(), size_t(1));
        QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("3 entries added")), qPrintable(seen.boxes[0].text));
        // The same rows, but for their ids.
        auto withoutIds = [](const QString &stored) {
            QStringList rows = stored.split(QLatin1Char('\n'));
            for (QString &row : rows)
                row = row.section(QLatin1Char('|'), 1);
            rows.sort();   // the file holds them oldest first
            return rows;
        };
        QCOMPARE(withoutIds(storedRows(m_d.logPath())), withoutIds(exported));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
