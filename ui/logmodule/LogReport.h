// The printed test log: the title and the date printed, the six columns
// with their header on every page, comments wrapped and never cut (an entry
// too long for a page goes on over the next), "Page N of M" at the foot,
// and the trend charts on page 1. An empty log prints one page that says so.
//
// The entries are read from the log a page at a time and laid out as they
// come: the report remembers only where each page starts, and reads a
// page's entries again to paint it, so memory stays flat however long the
// log is, and page 1 can be shown before the last page is known. A report
// of the log reads one moment of it (a LogSnapshot), so the pages painted
// later hold the entries laid out, however the log changes meanwhile; the
// charts are gathered from that moment off the interface thread while page
// 1 shows.
#pragma once

#include "ui/logmodule/TrendData.h"

#include "log/LogTypes.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QProgressDialog;
class QTextLayout;

namespace tw::ui {

// Days of the user's calendar, the first and the last both included.
struct LogDays {
    QDate first, last;
    bool operator==(const LogDays &) const = default;
};

struct LogReportSource;
using LogReportSourceOf = std::function<LogResult<LogReportSource>(const std::optional<LogDays> &days)>;

// The trend charts of a report: at hand, or gathered on a thread of their
// own from the moment the report reads (stopped and waited for when the
// last report using them goes).
class ReportCharts {
public:
    using Gather = std::function<LogResult<TrendData>(const std::atomic<bool> &stop)>;
    explicit ReportCharts(TrendData ready);
    explicit ReportCharts(Gather gather);
    ~ReportCharts();
    ReportCharts(const ReportCharts &) = delete;
    ReportCharts &operator=(const ReportCharts &) = delete;

    bool ready() const;
    // Waits for them if they are not gathered yet.
    const LogResult<TrendData> &get() const;

private:
    std::atomic<bool> m_stop{false};
    std::shared_future<LogResult<TrendData>> m_result;
    std::thread m_worker;
};

// What a report is made of: the entries in the report's order, a page at a
// time after a cursor (a LogSnapshot's pages, or a list for tests), how
// many there are, the charts, and when it was printed.
struct LogReportSource {
    std::function<LogResult<LogPage>(const std::optional<LogCursor> &after, int limit)> page;
    qint64 entries = 0;
    std::shared_ptr<ReportCharts> charts;
    QDateTime printedAt;
    // The tests of these days only; none: the whole log.
    std::optional<LogDays> days;
    // The days of the log's first and last tests (null dates: no tests),
    // and the report of the same log for other days (unset: it has none).
    LogDays logDays;
    LogReportSourceOf sourceOf;
    // Whether the log has changed since the moment the report reads (unset:
    // it never does), and the same report of the log as it is now.
    std::function<bool()> logChanged;
    std::function<LogResult<LogReportSource>()> again;
};

// The report of `log` in `order`: of every entry, or of the tests of
// `days`, as the log is now and stays for the report.
LogResult<LogReportSource> logReportSource(const std::shared_ptr<TestLog> &log, const LogSort &order,
                                           const QDateTime &printedAt,
                                           const std::optional<LogDays> &days = std::nullopt);
// A source over entries already at hand, in their order.
LogReportSource listReportSource(const QList<LogEntry> &entries, const QDateTime &printedAt);
// When the days begin and end on the user's clock.
LogSpan spanOf(const LogDays &days);

class LogReport {
public:
    // Where things go on the device's pages, in device pixels.
    struct Frame {
        QSizeF pageSize;      // the printable area
        QFont bodyFont;
        qreal lineHeight = 0;
        qreal rowPadding = 0;
        qreal headerTop = 0;  // the column header row
        qreal bodyTop = 0;
        qreal bodyBottom = 0;
        QRectF chartsRect;          // page 1: the trend charts, above the header (empty: none)
        qreal firstPageShift = 0;   // how much lower page 1's header and rows sit for them
        QList<qreal> columnLeft;
        QList<qreal> columnWidth;
    };
    // A piece of one entry's row on one page: lines [firstLine, firstLine +
    // lines.size()) of each of its cells, at `top`.
    struct Slice {
        qint64 entryId = 0;
        int firstLine = 0;
        int lineCount = 0;
        qreal top = 0;
        qreal height = 0;
        QList<QStringList> lines;   // per column, the lines on this page
        QList<int> totalLines;      // per column, the lines of the whole cell
        // Per column, the layout that broke its lines, drawn as it is
        // rather than shaped again (null: a one-line cell, drawn as text).
        QList<std::shared_ptr<const QTextLayout>> layouts;
    };

    LogReport(QPagedPaintDevice &device, LogReportSource source);

    const Frame &frame() const { return m_frame; }
    // Whether page 1's trend charts are gathered; until then page 1 says
    // they are coming. A print waits for them, and fails as they failed.
    bool chartsReady() const;
    LogStatus waitForCharts() const;
    // Whether pages laid out here are the pages `device` prints: the same
    // page and resolution.
    bool laysOutFor(const QPagedPaintDevice &device) const;
    // Lays out up to `budget` more entries; call until laidOut(). A log
    // that cannot be read ends it with the log's own words.
    LogStatus layOutMore(qint64 budget);
    bool laidOut() const { return m_done; }
    qint64 entriesLaidOut() const { return m_entriesDone; }
    qint64 entries() const { return m_source.entries; }
    // The pages known so far: all of them once laid out.
    int pageCount() const { return int(m_pages.size()); }

    // The rows of page `index` (< pageCount()), read from the source again.
    LogResult<QList<Slice>> pageSlices(int index) const;
    // Paints page `index`; its foot says "Page N of …" until all are known.
    LogStatus paintPage(QPainter &painter, int index) const;

    // The lines a cell's text takes in column `column`: its own line breaks
    // kept, long words broken where they must be, nothing left out.
    QStringList wrap(const QString &text, int column) const;

private:
    // A cell's lines, and the layout that broke them (if one had to).
    struct Cell {
        QStringList lines;
        std::shared_ptr<QTextLayout> layout;
    };
    Cell wrapCell(const QString &text, int column) const;

    struct PageStart {
        std::optional<LogCursor> before;   // of the source page the first entry is in
        int skip = 0;                      // entries of that source page before it
        int firstLine = 0;                 // of that entry
    };
    // Where the next row goes: shared by laying out and painting, so both
    // always break pages in the same places.
    struct Flow {
        qreal y = 0;
        bool pageHasRows = false;
    };
    enum class Step { Fits, NewPage };
    Step place(Flow &flow, int remaining, int &take) const;
    int lineCount(const LogEntry &entry) const;
    bool fitsOnOneLine(const QString &text, int column) const;
    // The width of a short text, remembered: readings repeat endlessly.
    qreal widthOf(const QString &text) const;

    QPagedPaintDevice &m_device;
    LogReportSource m_source;
    Frame m_frame;
    int m_pageLines = 1;
    bool m_timeFits = false;
    mutable QHash<QString, qreal> m_widths;
    // A short cell's glyphs, shaped once: drawn again without shaping, with
    // the line's ascent they were placed below.
    struct Shaped {
        QList<QGlyphRun> runs;
        qreal ascent = 0;
    };
    Shaped shape(const QString &text) const;
    const Shaped &shapedOf(const QString &text) const;
    const Shaped &commentShaped(const QString &text) const;
    mutable QHash<QString, Shaped> m_shaped;
    mutable QHash<QString, Shaped> m_shapedComments;
    // A page's glyphs, gathered by font and drawn as one run each.
    class PageGlyphs {
    public:
        void add(const QList<QGlyphRun> &shaped, QPointF at);
        void draw(QPainter &painter) const;

    private:
        struct Run {
            QRawFont font;
            QList<quint32> indexes;
            QList<QPointF> positions;
        };
        std::vector<Run> m_runs;
    };

    std::vector<PageStart> m_pages;
    // Where the last page read left off, so that pages read in turn (as a
    // print reads them) go on from there rather than reading the source
    // again from the page's start.
    struct Resume;
    mutable std::shared_ptr<Resume> m_resume;
    // Laying out: the source page in hand and where in it.
    std::optional<LogCursor> m_before;
    QList<LogEntry> m_buffer;
    std::optional<LogCursor> m_next;
    bool m_sourceAtEnd = false;
    int m_index = 0;
    Flow m_flow;
    qint64 m_entriesDone = 0;
    bool m_done = false;
};

// Lays out and prints the whole report on a printer or a PDF writer. With
// a progress dialog, Cancel stops it; the caller then discards the output.
struct LogReportPrint {
    LogStatus status;
    int pages = 0;
    bool cancelled = false;
};
LogReportPrint printLogReport(QPagedPaintDevice &device, const LogReportSource &source,
                              QProgressDialog *progress = nullptr);
// The same with a report already (perhaps partly) laid out for pages like
// the device's (laysOutFor): what is laid out is not laid out again.
LogReportPrint printLogReport(QPagedPaintDevice &device, LogReport &report,
                              QProgressDialog *progress = nullptr);

} // namespace tw::ui
