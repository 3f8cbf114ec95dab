// The printed log, written to a PDF and read back with pdftotext: the
// header on every page, "Page N of M", long comments wrapped whole, and an
// empty log's one page; and the layout itself, which never cuts a row.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/log/LogReport.h"

#include <QFontMetricsF>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tw::ui;
using tw::LogEntry;

namespace {

const QDateTime kPrintedAt(QDate(2026, 12, 22), QTime(5, 15));

QList<LogEntry> sampleEntries(int count)
{
    QList<LogEntry> entries;
    for (int i = 0; i < count; ++i)
        entries << LogEntry{i + 1, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addDays(i),
                            {"7.5", "80", "350", "110"}, QStringLiteral("Weekly test %1").arg(i), true};
    return entries;
}

QString words(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    return list.join(QLatin1Char(' '));
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Pdf {
    int pages = 0;
    QStringList pageTexts;
};

Pdf printToPdf(const QString &path, const QList<LogEntry> &entries)
{
    Pdf pdf;
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        pdf.pages = printLogReport(writer, entries, kPrintedAt, tw::ui::trendDataOf(entries));
    }
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const int reported = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    if (reported != pdf.pages)
        pdf.pages = -reported;   // the file disagrees with what was printed
    for (int n = 1; n <= reported; ++n)
        pdf.pageTexts << run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                              QString::number(n), path, QStringLiteral("-")});
    return pdf;
}

} // namespace

class TestLogReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup() { tw::test::verifyNoWindowLeft(); }
    void everyPageHasTheHeaderAndItsNumber()
    {
        QList<LogEntry> entries = sampleEntries(150);
        entries[40].comment = words(500);   // a long comment, wrapped
        const Pdf pdf = printToPdf(m_dir.filePath(QStringLiteral("log.pdf")), entries);
        QVERIFY2(pdf.pages >= 3, qPrintable(QString::number(pdf.pages)));
        for (int n = 1; n <= pdf.pages; ++n) {
            const QString &text = pdf.pageTexts[n - 1];
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pdf.pages)), qPrintable(text));
            for (const char *header : {"Date & Time", "pH", "Temp", "CH", "TA", "Comments"})
                QVERIFY2(text.contains(QString::fromLatin1(header)), header);
            QVERIFY(text.contains(QStringLiteral("Pool Test Log")));
            QVERIFY(text.contains(QStringLiteral("Printed 2026-12-22 05:15")));
        }
        // Every entry, once, in order; the long comment whole, word by word.
        const QString all = pdf.pageTexts.join(QLatin1Char('\n'));
        QCOMPARE(all.count(QRegularExpression(QStringLiteral("Weekly test \\d+"))), 149);
        const auto found = QRegularExpression(QStringLiteral("\\bw(\\d{4})\\b")).globalMatch(all);
        QList<int> seen;
        for (auto it = found; it.hasNext();)
            seen << it.next().captured(1).toInt();
        QCOMPARE(seen.size(), 500);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(seen[i], i + 1);
        QVERIFY(all.contains(tw::localTestTime(entries[0].testedAt)));
    }

    void anEmptyLogPrintsOnePageSayingSo()
    {
        const Pdf pdf = printToPdf(m_dir.filePath(QStringLiteral("empty.pdf")), {});
        QCOMPARE(pdf.pages, 1);
        QVERIFY(pdf.pageTexts[0].contains(QStringLiteral("The log has no entries.")));
        QVERIFY(pdf.pageTexts[0].contains(QStringLiteral("Page 1 of 1")));
        QVERIFY(pdf.pageTexts[0].contains(QStringLiteral("Date & Time")));
    }

    void noRowIsEverCut()
    {
        QList<LogEntry> entries = sampleEntries(60);
        QStringList manyLines;
        for (int i = 0; i < 300; ++i)
            manyLines << QStringLiteral("line %1").arg(i);
        entries[10].comment = manyLines.join(QLatin1Char('\n'));   // longer than a page
        entries[20].comment = QString(3000, QLatin1Char('x'));     // one word, no break
        entries[30].comment = QStringLiteral("a\r\nb\rc\n\nd");
        QPdfWriter writer(m_dir.filePath(QStringLiteral("layout.pdf")));
        writer.setResolution(300);
        const LogReportLayout layout = layoutLogReport(writer, entries);
        const QFontMetricsF metrics(layout.bodyFont, &writer);

        QList<int> nextLine(entries.size(), 0);
        int lastEntry = -1;
        for (const LogReportLayout::Page &page : layout.pages) {
            qreal y = layout.bodyTop;
            for (const LogReportLayout::Slice &s : page.slices) {
                QVERIFY(s.top >= y - 0.01);   // no overlap
                QVERIFY(s.top + s.height <= layout.bodyBottom + 0.01);
                y = s.top + s.height;
                QVERIFY(s.entry >= lastEntry);   // in order
                lastEntry = s.entry;
                QCOMPARE(s.firstLine, nextLine[s.entry]);   // nothing skipped or twice
                nextLine[s.entry] += s.lineCount;
            }
        }
        for (int i = 0; i < entries.size(); ++i) {
            int total = 0;
            for (int c = 0; c < tw::kLogColumnCount; ++c) {
                const QStringList &lines = layout.lines[i][c];
                total = std::max(total, int(lines.size()));
                for (const QString &line : lines)
                    QVERIFY(metrics.horizontalAdvance(line) <= layout.columnWidth[c] - 2 * layout.rowPadding + 0.5);
            }
            QCOMPARE(nextLine[i], total);
        }
        // The comments come back whole from their lines.
        QCOMPARE(layout.lines[20][5].join(QString()), entries[20].comment);
        QVERIFY(layout.lines[20][5].size() > 5);
        QCOMPARE(layout.lines[10][5].size(), 300);
        QCOMPARE(layout.lines[30][5], (QStringList{"a", "b", "c", "", "d"}));
        // A short row is never split; the long one spans pages.
        int pagesOfLong = 0, slicesOfShort = 0;
        for (const LogReportLayout::Page &page : layout.pages)
            for (const LogReportLayout::Slice &s : page.slices) {
                pagesOfLong += s.entry == 10;
                slicesOfShort += s.entry == 11;
            }
        QVERIFY(pagesOfLong >= 2);
        QCOMPARE(slicesOfShort, 1);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogReport)

#include "tst_logreport.moc"
