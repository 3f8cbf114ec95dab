// The printed log, written to a PDF and read back with pdftotext: the
// header on every page, "Page N of M", long comments wrapped whole, and an
// empty log's one page; and the layout itself, which never cuts a row.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/log/LogReport.h"
#include "ui/log/ReportPreview.h"
#include "common/ModalProbe.h"

#include "log/TestLog.h"

#include <QFontMetricsF>
#include <QFileDialog>
#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPageSize>
#include <QProcess>
#include <QStandardPaths>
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
        pdf.pages = printLogReport(writer, listReportSource(entries, kPrintedAt)).pages;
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
        LogReport report(writer, listReportSource(entries, kPrintedAt));
        while (!report.laidOut())
            QVERIFY(report.layOutMore(7).ok());   // in small steps, as the preview does
        const LogReport::Frame &frame = report.frame();
        const QFontMetricsF metrics(frame.bodyFont, &writer);

        QMap<qint64, int> nextLine;
        QMap<qint64, QList<QStringList>> cells;
        QMap<qint64, int> pagesOf;
        qint64 lastEntry = -1;
        for (int p = 0; p < report.pageCount(); ++p) {
            const auto slices = report.pageSlices(p);
            QVERIFY(slices.ok());
            QVERIFY(!slices.value.isEmpty());
            qreal y = frame.bodyTop;
            for (const LogReport::Slice &s : slices.value) {
                QVERIFY(s.top >= y - 0.01);   // no overlap
                QVERIFY(s.top + s.height <= frame.bodyBottom + 0.01);
                y = s.top + s.height;
                QVERIFY(s.entryId >= lastEntry);   // in order
                lastEntry = s.entryId;
                QCOMPARE(s.firstLine, nextLine.value(s.entryId));   // nothing skipped or twice
                nextLine[s.entryId] += s.lineCount;
                ++pagesOf[s.entryId];
                auto &whole = cells[s.entryId];
                whole.resize(tw::kLogColumnCount);
                for (int c = 0; c < tw::kLogColumnCount; ++c) {
                    whole[c] += s.lines[c];
                    for (const QString &line : s.lines[c])
                        QVERIFY(metrics.horizontalAdvance(line) <= frame.columnWidth[c] - 2 * frame.rowPadding + 0.5);
                }
            }
        }
        QCOMPARE(cells.size(), entries.size());
        for (const LogEntry &e : entries) {
            int total = 0;
            for (const QStringList &cell : cells[e.id])
                total = std::max(total, int(cell.size()));
            QCOMPARE(nextLine[e.id], total);
        }
        // The comments come back whole from their lines.
        QCOMPARE(cells[entries[20].id][5].join(QString()), entries[20].comment);
        QVERIFY(cells[entries[20].id][5].size() > 5);
        QCOMPARE(cells[entries[10].id][5].size(), 300);
        QCOMPARE(cells[entries[30].id][5], (QStringList{"a", "b", "c", "", "d"}));
        // A short row is never split; the long one spans pages.
        QVERIFY(pagesOf[entries[10].id] >= 2);
        QCOMPARE(pagesOf[entries[11].id], 1);
    }

    // A log of many pages, read from its file a page at a time: the PDF
    // holds every entry, once and in order, and the foot of each page knows
    // the last.
    void aLargeLogPrintsEveryEntry()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (Debian package poppler-utils) is not installed");
        constexpr int kEntries = 12000;
        tw::TestLog log(m_dir.filePath(QStringLiteral("large.sqlite")));
        QVERIFY(log.appendAll(sampleEntries(kEntries)).ok());
        LogReportSource source;
        source.entries = kEntries;
        source.charts = tw::ui::loadTrendData(log).value;
        source.printedAt = kPrintedAt;
        const tw::LogSort oldestFirst{tw::LogColumn::TestedAt, Qt::AscendingOrder};
        source.page = [&log, oldestFirst](const std::optional<tw::LogCursor> &after, int limit) {
            return log.page(oldestFirst, after, limit);
        };
        const QString path = m_dir.filePath(QStringLiteral("large.pdf"));
        int pages = 0;
        {
            QPdfWriter writer(path);
            writer.setResolution(300);
            writer.setPageSize(QPageSize(QPageSize::A4));
            pages = printLogReport(writer, source).pages;
        }
        QVERIFY2(pages > 200, qPrintable(QString::number(pages)));
        const QString all = run(pdftotext, {path, QStringLiteral("-")});
        const auto found = QRegularExpression(QStringLiteral("Weekly test (\\d+)")).globalMatch(all);
        int expected = 0;
        for (auto it = found; it.hasNext(); ++expected)
            QCOMPARE(it.next().captured(1).toInt(), expected);
        QCOMPARE(expected, kEntries);
        QVERIFY(all.contains(QStringLiteral("Page 1 of %1").arg(pages)));
        QVERIFY(all.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    }

    // The preview shows page 1 before the last page is known, lays out the
    // rest while it is open, and turns pages.
    void previewShowsPageOneFirst()
    {
        ReportPreview preview(listReportSource(sampleEntries(4000), kPrintedAt), nullptr);
        QVERIFY(!preview.report().laidOut());
        QCOMPARE(preview.currentPage(), 0);
        QVERIFY(!preview.pageImage().isNull());
        auto *count = preview.findChild<QLabel *>(QStringLiteral("lblPageCount"));
        QVERIFY(count->text().contains(QStringLiteral("so far")));
        QTRY_VERIFY_WITH_TIMEOUT(preview.report().laidOut(), 20000);
        const int pages = preview.report().pageCount();
        QVERIFY(pages > 50);
        QCOMPARE(count->text(), QStringLiteral("of %1").arg(pages));
        preview.findChild<QPushButton *>(QStringLiteral("cmdNextPage"))->click();
        QCOMPARE(preview.currentPage(), 1);
        preview.findChild<QSpinBox *>(QStringLiteral("spnPage"))->setValue(pages);
        QCOMPARE(preview.currentPage(), pages - 1);
        QVERIFY(!preview.findChild<QPushButton *>(QStringLiteral("cmdNextPage"))->isEnabled());
    }

    // Save as PDF, cancelled in its progress dialog: no file at all, not
    // even half of one.
    void savePdfCancelLeavesNoFile()
    {
        ReportPreview preview(listReportSource(sampleEntries(20000), kPrintedAt), nullptr);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        bool cancelled = false;
        tw::test::ModalScript script;
        script.onOther = [&](QWidget *modal) {
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->selectFile(path);
                QMetaObject::invokeMethod(files, "accept");
            } else if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
                cancelled = true;
                progress->cancel();
            }
        };
        tw::test::runWithModals([&] { preview.findChild<QPushButton *>(QStringLiteral("cmdSavePdf"))->click(); },
                                script, 60000);
        QVERIFY(cancelled);
        QVERIFY(script.boxes.empty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Cancel while printing stops at once; what was printed is the caller's
    // to discard.
    void cancelStopsThePrint()
    {
        QTemporaryDir dir;
        QPdfWriter writer(dir.filePath(QStringLiteral("cancelled.pdf")));
        writer.setResolution(300);
        QProgressDialog progress;
        progress.setMinimumDuration(0);
        auto *bar = progress.findChild<QProgressBar *>();
        connect(bar, &QProgressBar::valueChanged, &progress, [&](int value) {
            if (value > 0)
                progress.cancel();
        });
        const LogReportPrint printed = printLogReport(writer, listReportSource(sampleEntries(5000), kPrintedAt), &progress);
        QVERIFY(printed.cancelled);
        QCOMPARE(printed.pages, 0);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogReport)

#include "tst_logreport.moc"
