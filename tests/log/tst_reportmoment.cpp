// The report reads one moment of the log: pages laid out, then painted
// after another Tidewell has deleted and added entries, hold exactly the
// entries laid out, and the count page 1 states; the preview says the log
// has changed and lays the report out again of the log as it is then.
// TIDEWELL_KEEP_PAGE=<prefix> keeps the pictures of the preview and of page
// 1 painted, to look at.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/ReportPreview.h"

#include "log/TestLog.h"

#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>

#include <future>

using namespace tw::ui;
using tw::LogEntry;

namespace {

const QDateTime kPrintedAt(QDate(2026, 12, 22), QTime(5, 15));
const tw::LogSort kNewestFirst{tw::LogColumn::TestedAt, Qt::DescendingOrder};

QList<LogEntry> tests(int count, int first, const QString &tag)
{
    QList<LogEntry> out;
    for (int i = first; i < first + count; ++i)
        out << LogEntry{0, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(3600LL * i),
                        {"7.5", "80", "350", "110"}, QStringLiteral("%1 %2").arg(tag).arg(i), true};
    return out;
}

// The entries of the report's pages, as painted, in order.
QList<qint64> entriesPainted(const LogReport &report)
{
    QList<qint64> ids;
    for (int p = 0; p < report.pageCount(); ++p) {
        const auto slices = report.pageSlices(p);
        if (!slices.ok())
            return {-1};
        for (const LogReport::Slice &s : slices.value)
            if (s.firstLine == 0)
                ids << s.entryId;
    }
    return ids;
}

} // namespace

class TestReportMoment : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup() { tw::test::verifyNoWindowLeft(); }

    // 300 entries laid out; another Tidewell deletes 11 and adds 40 newer
    // ones before the pages are painted (as a preview paints them when the
    // user turns to them, or a print after it): every page holds what was
    // laid out, the count is the one page 1 states, and the pages are as
    // many as laid out.
    void pagesPaintedLaterHoldTheEntriesLaidOut()
    {
        const QString path = m_dir.filePath(QStringLiteral("moving.sqlite"));
        auto log = std::make_shared<tw::TestLog>(path);
        QVERIFY(log->appendAll(tests(300, 0, QStringLiteral("first"))).ok());
        QList<qint64> laidOut;
        for (const LogEntry &e : log->entries(kNewestFirst).value)
            laidOut << e.id;

        auto source = logReportSource(log, kNewestFirst, kPrintedAt);
        QVERIFY2(source.ok(), qPrintable(source.error));
        QPdfWriter writer(m_dir.filePath(QStringLiteral("moving.pdf")));
        writer.setResolution(300);
        LogReport report(writer, source.value);
        while (!report.laidOut())
            QVERIFY(report.layOutMore(50).ok());
        const int pages = report.pageCount();
        QVERIFY(pages > 3);
        QCOMPARE(entriesPainted(report), laidOut);

        {
            tw::TestLog other(path);
            for (int i = 0; i < 11; ++i)
                QVERIFY(other.remove(other.entry(laidOut[i * 25 + 3]).value).ok());
            QVERIFY(other.appendAll(tests(40, 300, QStringLiteral("newer"))).ok());
        }
        QCOMPARE(log->count().value, 329);

        QCOMPARE(report.entries(), 300);
        QCOMPARE(report.pageCount(), pages);
        QCOMPARE(entriesPainted(report), laidOut);
        // Printed from the preview's layout, page by page in turn.
        const LogReportPrint printed = printLogReport(writer, report);
        QVERIFY(printed.status.ok());
        QCOMPARE(printed.pages, pages);
    }

    // The preview says the log changed (another connection wrote) and
    // offers to lay the report out again; doing so shows the log as it is.
    void thePreviewSaysTheLogChangedAndLaysItOutAgain()
    {
        const QString path = m_dir.filePath(QStringLiteral("watched.sqlite"));
        auto log = std::make_shared<tw::TestLog>(path);
        QVERIFY(log->appendAll(tests(120, 0, QStringLiteral("first"))).ok());
        auto source = logReportSource(log, kNewestFirst, kPrintedAt);
        QVERIFY(source.ok());
        ReportPreview preview(source.value, nullptr);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *note = preview.findChild<QLabel *>(QStringLiteral("lblLogChanged"));
        auto *again = preview.findChild<QPushButton *>(QStringLiteral("cmdLayOutAgain"));
        QVERIFY(note && again);
        QVERIFY(!again->accessibleName().isEmpty());
        QTest::qWait(1500);   // a watch or more with nothing written
        QVERIFY(!note->isVisible());

        QVERIFY(tw::TestLog(path).appendAll(tests(30, 120, QStringLiteral("newer"))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 5000);
        QVERIFY(again->isVisible());
        if (const QByteArray keep = qgetenv("TIDEWELL_KEEP_PAGE"); !keep.isEmpty())
            preview.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("-changed.png"));
        QCOMPARE(preview.report().entries(), 120);   // still the moment laid out

        again->click();
        QCOMPARE(preview.report().entries(), 150);
        QVERIFY(!note->isVisible());
        QVERIFY(!again->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(preview.report().laidOut(), 20000);
        QCOMPARE(entriesPainted(preview.report()).size(), 150);
    }

    // Page 1 shows before its charts are gathered, and is painted again
    // with them once they are.
    void pageOneGetsItsChartsOnceGathered()
    {
        QList<LogEntry> entries = tests(500, 0, QStringLiteral("t"));
        for (int i = 0; i < entries.size(); ++i)
            entries[i].readings.ph = QString::number(6.8 + (i % 9) / 10.0);
        LogReportSource source = listReportSource(entries, kPrintedAt);
        std::promise<void> gathered;
        std::shared_future<void> go = gathered.get_future().share();
        const TrendData data = trendDataOf(entries);
        source.charts = std::make_shared<ReportCharts>([go, data](const std::atomic<bool> &) {
            go.wait();
            tw::LogResult<TrendData> out;
            out.value = data;
            return out;
        });
        ReportPreview preview(source, nullptr);
        QVERIFY(!preview.pageImage().isNull());
        // Its foot knows the last page once all is laid out.
        QTRY_VERIFY_WITH_TIMEOUT(preview.report().laidOut(), 10000);
        QTest::qWait(100);
        const QImage without = preview.pageImage();
        QVERIFY(!preview.report().chartsReady());
        QTest::qWait(200);
        QCOMPARE(preview.pageImage(), without);

        gathered.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(preview.pageImage() != without, 5000);
        const QImage with = preview.pageImage();
        if (const QByteArray keep = qgetenv("TIDEWELL_KEEP_PAGE"); !keep.isEmpty()) {
            without.save(QString::fromLocal8Bit(keep) + QStringLiteral("-without.png"));
            with.save(QString::fromLocal8Bit(keep) + QStringLiteral("-with.png"));
        }
        preview.showPage(0);   // painted afresh: the same page
        QCOMPARE(preview.pageImage(), with);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestReportMoment)

#include "tst_reportmoment.moc"
