// The printed log, written to a PDF and read back with pdftotext: the
// header on every page, "Page N of M", long comments wrapped whole, and an
// empty log's one page; and the layout itself, which never cuts a row.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"
#include "ReportSamples.h"

#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/ReportPreview.h"
#include "ui/logmodule/TestTimeEdit.h"
#include "common/ModalProbe.h"

#include "log/TestLog.h"

#include <QFontMetricsF>
#include <QFileDialog>
#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QRadioButton>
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
using tw::test::sampleEntries;

namespace {

// One fixed moment stands in for the time of printing, so the tests can look for the header's date
// as literal text, "Printed 2026-12-22 05:15".
const QDateTime kPrintedAt(QDate(2026, 12, 22), QTime(5, 15));

// Numbered words make a lost, doubled or moved word visible after wrapping: words(3) is "w0001
// w0002 w0003". The padding gives four digits up to 9999, which is what the pattern that reads
// them back asks for.
QString words(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    return list.join(QLatin1Char(' '));
}

// A failure is returned as text, not raised: a tool that cannot start, runs past 30 seconds or
// exits with an error yields "<name failed: ...>". The checks on the text then fail, and those
// that print the text show why.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pageTexts has one text for each page pdfinfo counted, page 1 at index 0. pages is the count the
// printing gave, or pdfinfo's count negated where the two differ, so check pages before indexing
// pageTexts.
struct Pdf {
    int pages = 0;
    QStringList pageTexts;
};

Pdf printToPdf(const QString &path, const QList<LogEntry> &entries)
{
    Pdf pdf;
    {
        // The writer lives in its own block so that it is destroyed, and the file closed, before
        // pdfinfo and pdftotext open the same path.
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        pdf.pages = printLogReport(writer, listReportSource(entries, kPrintedAt)).pages;
    }
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    // If pdfinfo failed, nothing matches, the empty capture converts to 0 and no page is read. If
    // 3 pages were printed and the file holds 4, pages becomes -4, which fails every check on the
    // count.
    const int reported = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    if (reported != pdf.pages)
        pdf.pages = -reported;   // the file disagrees with what was printed
    // Asking for page n alone, as both first and last, ties each text to its page; a text of the
    // whole file could not show that every single page has its header.
    for (int n = 1; n <= reported; ++n)
        pdf.pageTexts << run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                              QString::number(n), path, QStringLiteral("-")});
    return pdf;
}

// Tests on the user's clock (this suite runs far from UTC): each of some
// days at its first second, noon and its last second, pH varying.
struct DaysFixture {
    // A test's number is its index here and also the number in its comment, "Test 0" onwards. That
    // is how text read from a PDF is matched to these entries.
    QList<LogEntry> entries;
    std::shared_ptr<tw::TestLog> log;
    explicit DaysFixture(const QString &path)
    {
        int n = 0;
        // Ten days of three tests give 30 entries in time order, so a higher number is always a
        // later test. Midnight and the last second of the day are the times that fall on another
        // date if days are taken by UTC or an end of the range is left out.
        for (QDate day(2026, 3, 1); day <= QDate(2026, 3, 10); day = day.addDays(1))
            for (QTime time : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59)}) {
                // The step of 7 modulo 10 scatters the pH against time: 7.0, 7.7, 7.4, 7.1 and so
                // on. All ten values come round every ten tests, so over 30 tests each pH occurs
                // three times and a sort by pH has ties to settle.
                const QString ph = QString::number(7.0 + (n * 7 % 10) / 10.0, 'f', 1);
                entries << LogEntry{0, QDateTime(day, time), {ph, "80", "350", "110"},
                                    QStringLiteral("Test %1").arg(n), true};
                ++n;
            }
        log = std::make_shared<tw::TestLog>(path);
        log->appendAll(entries);
    }
    // The fixture's numbers of the tests of these days, in `order`.
    QList<int> testsOf(const std::optional<LogDays> &days, const tw::LogSort &order) const
    {
        // The expected answer is worked out from the entries in memory, without asking the log, so
        // a mistake in the log's own selection or sorting cannot hide in both sides of a
        // comparison.
        QList<int> out;
        for (int i = 0; i < entries.size(); ++i) {
            // Days are those of the user's clock, and both ends count. No days at all means every
            // test.
            const QDate day = entries[i].testedAt.toLocalTime().date();
            if (!days || (day >= days->first && day <= days->last))
                out << i;
        }
        const bool up = order.order == Qt::AscendingOrder;
        // Only the pH column has a key of its own; any other column sorts by number, which is time
        // order. Equal pH falls back to the number in the sort's own direction: tests 3, 13 and 23
        // share pH 7.1 and come out as 23, 13, 3 when descending.
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            if (order.column == tw::LogColumn::Ph && entries[a].readings.ph != entries[b].readings.ph)
                return up == (entries[a].readings.ph < entries[b].readings.ph);
            return up == (a < b);
        });
        return out;
    }
};

// The fixture's numbers in the order the report's text shows them.
QList<int> testsIn(const QString &text)
{
    QList<int> seen;
    // A digit must follow "Test ", so neither the title "Pool Test Log" nor a "Tests of" line is
    // taken for an entry.
    for (auto it = QRegularExpression(QStringLiteral("Test (\\d+)")).globalMatch(text); it.hasNext();)
        seen << it.next().captured(1).toInt();
    return seen;
}

} // namespace

// Each private slot is a test that Qt Test runs by itself, and a slot ending in _data supplies the
// rows for the test of the same name. Tests writing into the shared m_dir use different file
// names, as the directory lasts as long as the object.
class TestLogReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this after each test and after each data row, so the check falls on the test
    // that has just run and not on a later one.
    void cleanup() { tw::test::verifyNoWindowLeft(); }
    void everyPageHasTheHeaderAndItsNumber()
    {
        QList<LogEntry> entries = sampleEntries(150);
        // This replaces the entry's usual comment, which is why the count of "Weekly test" below
        // is 149 for 150 entries.
        entries[40].comment = words(500);   // a long comment, wrapped
        const Pdf pdf = printToPdf(m_dir.filePath(QStringLiteral("log.pdf")), entries);
        QVERIFY2(pdf.pages >= 3, qPrintable(QString::number(pdf.pages)));
        for (int n = 1; n <= pdf.pages; ++n) {
            // Indexing is sound here because pages was checked to be at least 3: a negative count,
            // from a file that disagrees, has already ended the test.
            const QString &text = pdf.pageTexts[n - 1];
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pdf.pages)), qPrintable(text));
            for (const char *header : {"Date & Time", "pH", "Temp", "CH", "TA", "Comments"})
                QVERIFY2(text.contains(QString::fromLatin1(header)), header);
            QVERIFY(text.contains(QStringLiteral("Pool Test Log")));
            QVERIFY(text.contains(QStringLiteral("Printed 2026-12-22 05:15")));
            // The whole log was printed, with no days chosen, so no page may name any.
            QVERIFY(!text.contains(QStringLiteral("Tests of")));
        }
        // Every entry, once, in order; the long comment whole, word by word.
        const QString all = pdf.pageTexts.join(QLatin1Char('\n'));
        QCOMPARE(all.count(QRegularExpression(QStringLiteral("Weekly test \\d+"))), 149);
        const auto found = QRegularExpression(QStringLiteral("\\bw(\\d{4})\\b")).globalMatch(all);
        // The words are collected in the order of the text, over page and line breaks alike.
        // Exactly 500 of them, running 1 to 500, means that no wrap dropped, repeated or reordered
        // one.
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
        // These three comments are the hard cases for wrapping: more lines than a page can hold, a
        // word wider than its column, and every kind of line ending, with an empty line among
        // them.
        entries[10].comment = manyLines.join(QLatin1Char('\n'));   // longer than a page
        entries[20].comment = QString(3000, QLatin1Char('x'));     // one word, no break
        entries[30].comment = QStringLiteral("a\r\nb\rc\n\nd");
        QPdfWriter writer(m_dir.filePath(QStringLiteral("layout.pdf")));
        writer.setResolution(300);
        LogReport report(writer, listReportSource(entries, kPrintedAt));
        while (!report.laidOut())
            QVERIFY(report.layOutMore(7).ok());   // in small steps, as the preview does
        const LogReport::Frame &frame = report.frame();
        // The metrics are taken for the writer, not the screen, so that widths are measured at the
        // writer's 300 dpi, the same units as the frame's columns.
        const QFontMetricsF metrics(frame.bodyFont, &writer);

        // Three tallies by entry id are kept across the pages: the line the entry's next slice
        // must start at, its cells' lines put together again, and how many slices it came in.
        // Slices of one entry on successive pages add up in them.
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
                // The hundredth allowed here and at the foot of the page absorbs floating point
                // rounding, not a real overlap.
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
                    // Cells of one row differ in length, so a slice may bring many lines for the
                    // comment and none for a cell that ended on an earlier page.
                    whole[c] += s.lines[c];
                    for (const QString &line : s.lines[c])
                        QVERIFY(metrics.horizontalAdvance(line) <= frame.columnWidth[c] - 2 * frame.rowPadding + 0.5);
                }
            }
        }
        QCOMPARE(cells.size(), entries.size());
        for (const LogEntry &e : entries) {
            // A row has as many lines as its longest cell. The slices' line counts must add up to
            // just that, so an entry whose last lines were never placed fails here, though each of
            // its slices was in sequence.
            int total = 0;
            for (const QStringList &cell : cells[e.id])
                total = std::max(total, int(cell.size()));
            QCOMPARE(nextLine[e.id], total);
        }
        // The comments come back whole from their lines.
        QCOMPARE(cells[entries[20].id][5].join(QString()), entries[20].comment);
        QVERIFY(cells[entries[20].id][5].size() > 5);
        QCOMPARE(cells[entries[10].id][5].size(), 300);
        // "\r\n" is one line break, not two, a lone "\r" is one as well, and "\n\n" leaves an
        // empty line: "a\r\nb\rc\n\nd" therefore gives five lines.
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
        // The source is put together by hand here: the number of entries, the charts, the printing
        // time and a function that fetches entries. That function holds the log by reference, so
        // the log must outlive the printing.
        LogReportSource source;
        source.entries = kEntries;
        source.charts = std::make_shared<ReportCharts>(tw::ui::loadTrendData(log).value);
        source.printedAt = kPrintedAt;
        const tw::LogSort oldestFirst{tw::LogColumn::TestedAt, Qt::AscendingOrder};
        // The cursor marks where the previous fetch ended, and none means the start. Every call
        // must use the same sort order, or the cursor would point into a different sequence.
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
        // The comments are numbered from 0 in the order of the log, so each match must equal the
        // count so far. A text that merely ended early would pass this loop, hence the comparison
        // with kEntries after it.
        for (auto it = found; it.hasNext(); ++expected)
            QCOMPARE(it.next().captured(1).toInt(), expected);
        QCOMPARE(expected, kEntries);
        // Page 1 naming the right total shows that the number of pages was known before the first
        // page was drawn. In the line after, one arg() fills both places, giving the foot of the
        // last page.
        QVERIFY(all.contains(QStringLiteral("Page 1 of %1").arg(pages)));
        QVERIFY(all.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    }

    // A report of some days holds exactly their tests, in the report's
    // order, whatever the order and however much of the log they are; its
    // pages say which days; days without tests say so.
    void aReportOfSomeDaysHoldsExactlyTheirTests_data()
    {
        // The column and the order travel as int and are cast back in the test, which spares
        // registering the enums as types that Qt Test can carry.
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<int>("order");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("mark");
        const int time = int(tw::LogColumn::TestedAt), ph = int(tw::LogColumn::Ph);
        QTest::newRow("one day") << time << int(Qt::AscendingOrder) << QDate(2026, 3, 3) << QDate(2026, 3, 3)
                                 << "Tests of 2026-03-03";
        QTest::newRow("a week, newest first") << time << int(Qt::DescendingOrder) << QDate(2026, 3, 2)
                                              << QDate(2026, 3, 8) << "Tests of 2026-03-02 to 2026-03-08";
        // These are tests 9 to 14, with pH 7.3, 7.0, 7.7, 7.4, 7.1 and 7.8, so the report must
        // show 10, 13, 9, 12, 11, 14: an order that time alone would not give.
        QTest::newRow("two days, by pH") << ph << int(Qt::AscendingOrder) << QDate(2026, 3, 4) << QDate(2026, 3, 5)
                                         << "Tests of 2026-03-04 to 2026-03-05";
        // The range starts a month before the log and stops one day short of its end, leaving 27
        // of the 30 tests. Descending pH also brings the ties into play.
        QTest::newRow("most of the log, by pH") << ph << int(Qt::DescendingOrder) << QDate(2026, 2, 1)
                                                << QDate(2026, 3, 9) << "Tests of 2026-02-01 to 2026-03-09";
        QTest::newRow("beyond both ends") << time << int(Qt::AscendingOrder) << QDate(2020, 1, 1)
                                          << QDate(2030, 12, 31) << "Tests of 2020-01-01 to 2030-12-31";
        QTest::newRow("days without tests") << time << int(Qt::AscendingOrder) << QDate(2026, 2, 1)
                                            << QDate(2026, 2, 28) << "Tests of 2026-02-01 to 2026-02-28";
    }
    void aReportOfSomeDaysHoldsExactlyTheirTests()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, order);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, mark);
        // On UTC's clock, days cut by UTC and days cut by local time are the same, and the test
        // would pass whichever the report used. It refuses to run there instead of proving
        // nothing.
        QVERIFY2(QDateTime(QDate(2026, 3, 1), QTime(12, 0)).offsetFromUtc() != 0, "the suite runs on UTC's clock");
        QTemporaryDir dir;
        const DaysFixture fixture(dir.filePath(QStringLiteral("days.sqlite")));
        const tw::LogSort sort{tw::LogColumn(sortColumn), Qt::SortOrder(order)};
        const LogDays days{first, last};
        const auto source = logReportSource(fixture.log, sort, kPrintedAt, days);
        QVERIFY2(source.ok(), qPrintable(source.error));
        // logDays describes the whole log whatever days were asked for: 1 to 10 March here, even
        // for the row that finds no tests.
        QCOMPARE(source.value.logDays, (LogDays{QDate(2026, 3, 1), QDate(2026, 3, 10)}));
        const QList<int> expected = fixture.testsOf(days, sort);
        QCOMPARE(source.value.entries, expected.size());
        // The charts must cover the chosen days too, not the whole log beside a shorter table.
        QCOMPARE(source.value.charts->get().value.entries, expected.size());

        const QString path = dir.filePath(QStringLiteral("days.pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(300);
            QVERIFY(printLogReport(writer, source.value).status.ok());
        }
        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QCOMPARE(testsIn(text), expected);
        // Each page has one "Page N of M" at its foot, so equal counts mean that the days are
        // named once for each page.
        QCOMPARE(text.count(mark), text.count(QStringLiteral("Page ")));
        // Days without tests and a log without entries are different answers: the first message
        // appears exactly when nothing was expected, and the second never does for this log.
        QCOMPARE(text.contains(QStringLiteral("No tests were recorded on these days.")), expected.isEmpty());
        QVERIFY(!text.contains(QStringLiteral("The log has no entries.")));
    }

    // The preview opens on the whole log, its days ready at the log's first
    // and last; the days are chosen from the keyboard, a first day after the
    // last is answered, and Save as PDF writes the days chosen.
    void theDaysAreChosenFromTheKeyboard()
    {
        QTemporaryDir dir;
        const DaysFixture fixture(dir.filePath(QStringLiteral("keys.sqlite")));
        const tw::LogSort oldestFirst{tw::LogColumn::TestedAt, Qt::AscendingOrder};
        auto source = logReportSource(fixture.log, oldestFirst, kPrintedAt);
        QVERIFY(source.ok());
        ReportPreview preview(source.value, nullptr);
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        auto *all = preview.findChild<QRadioButton *>(QStringLiteral("optAllTests"));
        auto *some = preview.findChild<QRadioButton *>(QStringLiteral("optSomeDays"));
        auto *firstDay = preview.findChild<DayEdit *>(QStringLiteral("dteFirstDay"));
        auto *lastDay = preview.findChild<DayEdit *>(QStringLiteral("dteLastDay"));
        auto *note = preview.findChild<QLabel *>(QStringLiteral("lblDaysNote"));
        auto *pdf = preview.findChild<QPushButton *>(QStringLiteral("cmdSavePdf"));
        QVERIFY(all && some && firstDay && lastDay && note);
        for (QWidget *w : std::initializer_list<QWidget *>{all, some, firstDay, lastDay, note})
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        QVERIFY(all->isChecked());
        QCOMPARE(preview.report().entries(), fixture.entries.size());
        QCOMPARE(firstDay->date(), QDate(2026, 3, 1));
        QCOMPARE(lastDay->date(), QDate(2026, 3, 10));
        // The day fields are filled in from the start but stay disabled until "some days" is
        // chosen.
        QVERIFY(!firstDay->isEnabled());

        // Alt+T, then Tab to each day and type it.
        QTest::keyClick(&preview, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(some->isChecked());   // a mnemonic clicks after a moment
        QCOMPARE(QApplication::focusWidget(), some);
        // Each call tabs on from whatever has the focus, replaces the whole text and commits it
        // with Return. It returns the field it reached, so the comparisons below check the Tab
        // order as well: from the button to the first day, then to the last.
        auto typeDay = [](const QString &day) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *edit = QApplication::focusWidget();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, day);
            QTest::keyClick(edit, Qt::Key_Return);
            return edit;
        };
        QCOMPARE(typeDay(QStringLiteral("2026-03-09")), firstDay);
        QCOMPARE(typeDay(QStringLiteral("2026-03-04")), lastDay);
        QCOMPARE(firstDay->date(), QDate(2026, 3, 9));
        QCOMPARE(lastDay->date(), QDate(2026, 3, 4));
        QTRY_VERIFY(note->text().contains(QStringLiteral("first day is after the last day")));
        QVERIFY(!pdf->isEnabled());
        QCOMPARE(preview.report().entries(), fixture.entries.size());   // nothing laid out for them

        // Alt+T brings the focus back to the button, from which one Tab reaches the first day
        // again. Only that day is retyped; the last is still 4 March, so the range becomes 3 to 4
        // March and holds tests 6 to 11.
        QTest::keyClick(lastDay, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), some);
        QCOMPARE(typeDay(QStringLiteral("2026-03-03")), firstDay);
        const QList<int> expected = fixture.testsOf(LogDays{QDate(2026, 3, 3), QDate(2026, 3, 4)}, oldestFirst);
        QTRY_COMPARE(preview.report().entries(), expected.size());
        QVERIFY(note->text().isEmpty());
        QVERIFY(pdf->isEnabled());

        const QString path = dir.filePath(QStringLiteral("chosen.pdf"));
        // Clicking the button opens modal dialogs that block until they are answered, so the
        // answers are set up beforehand. The file dialog is accepted by name through the
        // meta-object because its accept() is protected.
        tw::test::ModalScript script;
        script.onOther = [&](QWidget *modal) {
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->selectFile(path);
                QMetaObject::invokeMethod(files, "accept");
            }
        };
        tw::test::runWithModals([&] { pdf->click(); }, script, 60000);
        QCOMPARE(script.boxes.size(), size_t(1));   // where it was saved
        QCOMPARE(script.boxes[0].title, QStringLiteral("Save as PDF"));
        QCOMPARE(testsIn(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})), expected);

        // Back to every test: the whole log, as at first.
        preview.activateWindow();
        // The dialogs took the activation, and key presses meant for shortcuts need the preview to
        // be the active window again.
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        QTest::keyClick(firstDay, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), some);
        // An arrow key within a group of radio buttons both moves the focus and checks the button
        // it lands on, so Left alone selects "all tests".
        QTest::keyClick(some, Qt::Key_Left);
        QVERIFY(all->isChecked());
        QCOMPARE(preview.report().entries(), fixture.entries.size());
        QVERIFY(!firstDay->isEnabled());
    }

    // A day typed over a day field, however the focus came to it, is the
    // day taken, whatever the year shown before; one that cannot be read is
    // said in the note and changes nothing.
    void aDayTypedIsTakenExactly_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");   // invalid: refused
        // Three ways of reaching the field are each tried with a day of another year and with one
        // written without leading zeros. The year matters because the field already shows a day of
        // 2026 when the typing starts.
        for (const char *way : {"Tab", "Ctrl+A", "click, Ctrl+A"}) {
            QTest::addRow("%s, another year", way) << way << "2025-12-31" << QDate(2025, 12, 31);
            QTest::addRow("%s, single digits", way) << way << "2026-3-5" << QDate(2026, 3, 5);
        }
        QTest::newRow("digits only") << "Ctrl+A" << "20260304" << QDate(2026, 3, 4);
        QTest::newRow("30 February") << "Ctrl+A" << "2026-02-30" << QDate();
        QTest::newRow("words") << "Ctrl+A" << "March" << QDate();
    }
    void aDayTypedIsTakenExactly()
    {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        QTemporaryDir dir;
        const DaysFixture fixture(dir.filePath(QStringLiteral("typed.sqlite")));
        auto source = logReportSource(fixture.log, {tw::LogColumn::TestedAt, Qt::AscendingOrder}, kPrintedAt);
        QVERIFY(source.ok());
        ReportPreview preview(source.value, nullptr);
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        auto *some = preview.findChild<QRadioButton *>(QStringLiteral("optSomeDays"));
        auto *firstDay = preview.findChild<QWidget *>(QStringLiteral("dteFirstDay"));
        auto *note = preview.findChild<QLabel *>(QStringLiteral("lblDaysNote"));
        QVERIFY(some && firstDay && note);
        some->click();
        // Choosing "some days" changes nothing yet, since the fields start at the log's first and
        // last day and so still take in every test.
        QTRY_COMPARE(preview.report().entries(), fixture.entries.size());
        // After Tab the text is typed with no Ctrl+A first, so this way passes only if arriving by
        // Tab lets the typing replace the day shown.
        if (way == QStringLiteral("Tab")) {
            some->setFocus(Qt::TabFocusReason);
            QTest::keyClick(some, Qt::Key_Tab);
        } else {
            if (way.startsWith(QStringLiteral("click"))) {
                // The click has to land on the widget really under that point, which may be an
                // editor inside the day field. The point is translated into that widget's
                // coordinates, and the field itself is used if it has no child there.
                QWidget *at = firstDay->childAt(firstDay->width() / 3, firstDay->height() / 2);
                at = at ? at : firstDay;
                QTest::mouseClick(at, Qt::LeftButton, {}, at->mapFrom(firstDay, QPoint(firstDay->width() / 3, firstDay->height() / 2)));
            } else {
                firstDay->setFocus(Qt::TabFocusReason);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
        QVERIFY(firstDay == QApplication::focusWidget() || firstDay->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (taken.isValid()) {
            // The field was looked up as a plain QWidget, so its date is read as a property.
            QCOMPARE(firstDay->property("date").toDate(), taken);
            // The last day stays at the log's last, 10 March. From 5 March that leaves six days
            // and 18 tests; from 31 December 2025 it takes in all 30.
            const QList<int> expected = fixture.testsOf(LogDays{taken, QDate(2026, 3, 10)},
                                                        {tw::LogColumn::TestedAt, Qt::AscendingOrder});
            QTRY_COMPARE(preview.report().entries(), expected.size());
            QVERIFY(note->text().isEmpty());
        } else {
            QTRY_VERIFY2(note->text().contains(QStringLiteral("cannot be read")), qPrintable(note->text()));
            // The note must quote what was typed, saving must be off, and the report stays as it
            // was laid out before.
            QVERIFY2(note->text().contains(typed), qPrintable(note->text()));
            QVERIFY(!preview.findChild<QPushButton *>(QStringLiteral("cmdSavePdf"))->isEnabled());
            QCOMPARE(preview.report().entries(), fixture.entries.size());
        }
    }

    // Opened within the screen's room (this suite runs on a 1024 x 600
    // screen, and on a 1280 x 720 one at scale 2) with space for a title bar,
    // every control in full view and at its size, and the page in the room
    // left, as the grab of the preview shows it.
    void previewFitsTheScreen()
    {
        QWidget owner;   // the preview opens over the log window
        owner.resize(400, 300);
        owner.show();
        // The owner is the parent, so the preview is destroyed with it if a check fails and leaves
        // the test early; the delete at the end covers the usual way out.
        auto *preview = new ReportPreview(listReportSource(sampleEntries(40), kPrintedAt), &owner);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        const QRect room = preview->screen()->availableGeometry();
        const QString where = QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                  .arg(preview->width()).arg(preview->height()).arg(preview->x()).arg(preview->y())
                                  .arg(room.width()).arg(room.height());
        QVERIFY2(room.contains(preview->frameGeometry()), qPrintable(where));
        // The 40 pixels are kept free for a title bar, which the frame's geometry does not include
        // on a platform that draws none.
        QVERIFY2(preview->height() + 40 <= room.height(), qPrintable(where));
        QList<QWidget *> controls;
        // Only visible, named controls count. The parts Qt builds inside its own widgets have no
        // name or one starting with "qt_", and may be clipped or tiny by design.
        for (QWidget *w : preview->findChildren<QWidget *>())
            if (w->isVisible() && !w->objectName().startsWith(QStringLiteral("qt_")) && !w->objectName().isEmpty()
                && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w)
                    || qobject_cast<QComboBox *>(w)))
                controls << w;
        // Without this the loop below would pass on an empty list, for instance if the controls
        // lost their names.
        QVERIFY(controls.size() >= 10);
        for (QWidget *control : controls) {
            // Controls may sit in nested containers, so their position is mapped to the preview
            // before it is compared with the preview's own area.
            const QRect inPreview(control->mapTo(preview, QPoint(0, 0)), control->size());
            QVERIFY2(preview->rect().contains(inPreview), qPrintable(control->objectName()));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(control->objectName()));
        }
        auto *pages = preview->findChild<QScrollArea *>(QStringLiteral("previewPages"));
        QVERIFY(pages && pages->viewport()->height() >= 200);
        // The page is drawn there: white paper with the title's ink on it.
        const QImage shot = preview->grab().toImage();
        const QRect view(pages->viewport()->mapTo(preview, QPoint(0, 0)), pages->viewport()->size());
        const qreal ratio = shot.devicePixelRatio();
        int paper = 0, ink = 0;
        // The view is in logical pixels and the image in device pixels, so the bounds are scaled
        // by the ratio. Steps of 2 both ways look at one pixel in four.
        for (int y = int(view.top() * ratio); y < int(view.bottom() * ratio); y += 2)
            for (int x = int(view.left() * ratio); x < int(view.right() * ratio); x += 2) {
                const int gray = qGray(shot.pixel(x, y));
                paper += gray == 255;
                ink += gray < 100;
            }
        // A sixteenth of all the device pixels is a quarter of those looked at. A view of 400 x
        // 200 at ratio 2 has 320000, of which 80000 are sampled, and more than 20000 of them must
        // be pure white.
        QVERIFY2(paper > view.width() * view.height() * ratio * ratio / 16, qPrintable(QString::number(paper)));
        QVERIFY(ink > 50);
        delete preview;
    }

    // The preview shows page 1 before the last page is known, lays out the
    // rest while it is open, and turns pages.
    void previewShowsPageOneFirst()
    {
        // The log is long enough for its layout to be unfinished when the constructor returns. The
        // checks up to the "so far" label run before the event loop turns again, and the rest of
        // the layout happens in the wait that follows.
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
        // The spin box counts pages from 1 and currentPage() from 0, so entering the last page's
        // number gives pages - 1.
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
        // The dialogs come one after the other: the file dialog is accepted with the path, then
        // the progress dialog, once up, is cancelled.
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
        // If the saving had finished before any progress dialog came, the test would say nothing
        // about cancelling; this makes that a failure.
        QVERIFY(cancelled);
        QVERIFY(script.boxes.empty());
        // Hidden files are listed too, so a temporary file left beside the target would be found
        // as well as the PDF itself.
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
        // Cancelling from the bar's own signal happens in the middle of the printing, at the first
        // progress past 0, with no timer whose moment would depend on the machine's speed.
        connect(bar, &QProgressBar::valueChanged, &progress, [&](int value) {
            if (value > 0)
                progress.cancel();
        });
        const LogReportPrint printed = printLogReport(writer, listReportSource(sampleEntries(5000), kPrintedAt), &progress);
        QVERIFY(printed.cancelled);
        // A cancelled print reports 0 pages, not the number drawn before it stopped.
        QCOMPARE(printed.pages, 0);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogReport)

#include "tst_logreport.moc"
