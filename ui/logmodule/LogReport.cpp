/*
 * Breaks a log's entries into pages, then paints a page on demand or prints them all. The
 * constructor measures the device and fixes the frame; layOutMore() reads entries in order and
 * records a start for each new page; pageSlices() reads a page's entries again from that start,
 * and paintPage() draws them. Both passes wrap text with wrapCell() and advance with place(),
 * which is what keeps painted rows on the pages they were counted for. The width and glyph caches
 * and the resume point change inside const methods, so one report cannot be used from two threads
 * at once.
 */
#include "ui/logmodule/LogReport.h"

#include "ui/logmodule/LogColumns.h"
#include "ui/logmodule/TrendChart.h"
#include "ui/shared/AppStyle.h"


#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QTextLayout>

#include <algorithm>

namespace tw::ui {

namespace {

const QString kEmptyText = QStringLiteral("The log has no entries.");
const QString kNoTestsText = QStringLiteral("No tests were recorded on these days.");
// In the charts' place on page 1 of the preview while they are gathered.
const QString kChartsComingText = QStringLiteral("Drawing the trend charts\u2026");
// Entries read from the source at a time.
constexpr int kSourcePage = 500;
// Texts of this length or less are measured once and remembered (readings
// repeat endlessly); longer ones go straight to a layout, which measures
// them as it breaks them.
constexpr qsizetype kShortText = 24;

// Built by the constructor to measure and again by paintPage() to draw, so a size changed here
// changes both alike.
struct ReportFonts {
    QFont title = verdanaFont(16);
    QFont body = verdanaFont(9);
    QFont header = verdanaFont(9);
    QFont footer = verdanaFont(8);
    ReportFonts()
    {
        title.setBold(true);
        header.setBold(true);
        // Unhinted, so that text measures the same at any resolution: the
        // preview and the printer break the same lines.
        for (QFont *f : {&title, &body, &header, &footer})
            f->setHintingPreference(QFont::PreferNoHinting);
    }
};

// A device that reports no resolution counts as 72, which keeps the page size and pen widths above
// zero. The vertical resolution serves for both directions.
qreal dpiOf(const QPagedPaintDevice &device)
{
    return device.logicalDpiY() > 0 ? device.logicalDpiY() : 72;
}

// The printed report's first page opens with the trend charts: the room
// they take below `top` (none for an empty log, whose report says so
// itself).
QRectF chartsRect(const QSizeF &page, qreal top, qreal lineHeight, qint64 entries)
{
    if (entries == 0)
        return {};
    // Too few entries: the sentence saying so, in a few lines.
    const qreal height = entries < 2 ? 3 * lineHeight : page.height() * 0.5;
    return {0, top, page.width(), height};
}

// Width alone cannot show that a text needs several lines, so fitsOnOneLine() asks this before it
// measures.
bool breaksLines(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// Reads entries from a source in order, starting at a page start.
class EntryStream {
public:
    // `skip` counts the entries to pass over in the first source page read. The source is held by
    // reference and must outlive the stream.
    EntryStream(const LogReportSource &source, std::optional<LogCursor> before, int skip)
        : m_source(source), m_before(std::move(before)), m_index(skip)
    {
    }
    // The next entry, or nullopt at the end (or on failure: see status).
    std::optional<LogEntry> next()
    {
        // The index is carried over from page to page. After 500 entries of a 500-entry page it is
        // 500; the next page is read, 500 is taken off, and reading goes on at 0. Before the first
        // read nothing is taken off, so the initial skip stands.
        while (m_index >= m_buffer.size()) {
            if (m_loaded && m_atEnd)
                return std::nullopt;
            const std::optional<LogCursor> from = m_loaded ? m_last : m_before;
            LogResult<LogPage> page = m_source.page(from, kSourcePage);
            if (!page.ok()) {
                m_status = page;
                return std::nullopt;
            }
            if (m_loaded)
                m_index -= int(m_buffer.size());
            m_buffer = std::move(page.value.entries);
            m_last = page.value.last;
            // An empty page counts as the end even if the source does not say so; otherwise each
            // further call would ask the source again.
            m_atEnd = page.value.atEnd || m_buffer.isEmpty();
            m_loaded = true;
            if (m_buffer.isEmpty())
                return std::nullopt;
        }
        return m_buffer[m_index++];
    }
    const LogStatus &status() const { return m_status; }

private:
    const LogReportSource &m_source;
    std::optional<LogCursor> m_before;
    QList<LogEntry> m_buffer;
    std::optional<LogCursor> m_last;
    bool m_loaded = false;
    bool m_atEnd = false;
    int m_index = 0;
    LogStatus m_status;
};

} // namespace

// Measures everything on the device itself and reads no entries. The device is kept by reference
// for later measuring, so it must outlive the report.
LogReport::LogReport(QPagedPaintDevice &device, LogReportSource source)
    : m_device(device), m_source(std::move(source))
{
    const ReportFonts fonts;
    const qreal dpi = dpiOf(device);
    Frame &f = m_frame;
    f.pageSize = device.pageLayout().paintRectPixels(int(dpi)).size();
    f.bodyFont = fonts.body;
    const QFontMetricsF body(fonts.body, &device);
    const QFontMetricsF title(fonts.title, &device);
    const QFontMetricsF footer(fonts.footer, &device);
    f.lineHeight = body.lineSpacing();
    f.rowPadding = dpi * 0.03;
    f.headerTop = title.height() + f.lineHeight * 0.5;
    // The header row is one line with padding above and below it, and the rows start directly
    // under it.
    f.bodyTop = f.headerTop + f.lineHeight + 2 * f.rowPadding;
    f.bodyBottom = f.pageSize.height() - footer.height() - f.lineHeight * 0.5;
    f.chartsRect = chartsRect(f.pageSize, f.headerTop, f.lineHeight, m_source.entries);
    if (!f.chartsRect.isEmpty())
        f.firstPageShift = f.chartsRect.height() + f.lineHeight;

    // Only the proportions of the column widths count: a column of 1000 out of 8000 twips gets 300
    // pixels of a page 2400 wide, so the columns together fill the page.
    int totalTwips = 0;
    for (const LogColumnSpec &c : kLogColumns)
        totalTwips += c.widthTwips;
    qreal left = 0;
    for (const LogColumnSpec &c : kLogColumns) {
        const qreal w = f.pageSize.width() * c.widthTwips / totalTwips;
        f.columnLeft << left;
        f.columnWidth << w;
        left += w;
    }
    // The lines one row can have on a page without charts. place() compares a row with this to
    // tell whether moving it to a new page would keep it whole.
    const qreal room = f.bodyBottom - f.bodyTop - 2 * f.rowPadding;
    m_pageLines = std::max(1, int(room / f.lineHeight));
    // Every time is written alike: one that fits means all fit.
    m_timeFits = widthOf(QStringLiteral("8888-88-88 88:88"))
        <= f.columnWidth[int(LogColumn::TestedAt)] - 2 * f.rowPadding;

    // Page 1 exists before any entry is read, starting at the first entry with no cursor. An empty
    // log therefore still has one page to paint.
    m_pages.push_back({});
    m_flow.y = f.bodyTop + f.firstPageShift;
}

bool LogReport::chartsReady() const
{
    return !m_source.charts || m_source.charts->ready();
}

// Blocks until the charts are gathered and passes on only their status; paintPage() takes the data
// itself.
LogStatus LogReport::waitForCharts() const
{
    return m_source.charts ? LogStatus(m_source.charts->get()) : LogStatus();
}

bool LogReport::laysOutFor(const QPagedPaintDevice &device) const
{
    // The size is worked out just as in the constructor, so changed margins count as a different
    // page too.
    const qreal dpi = dpiOf(device);
    return dpi == dpiOf(m_device)
        && QSizeF(device.pageLayout().paintRectPixels(int(dpi)).size()) == m_frame.pageSize;
}

qreal LogReport::widthOf(const QString &text) const
{
    if (text.size() <= kShortText) {
        if (const auto it = m_widths.constFind(text); it != m_widths.constEnd())
            return *it;
    }
    const qreal width = QFontMetricsF(m_frame.bodyFont, &m_device).horizontalAdvance(text);
    // A full cache takes no new texts but keeps the old ones, so the widths met first stay quick
    // while later ones are measured each time.
    if (text.size() <= kShortText && m_widths.size() < 10000)
        m_widths.insert(text, width);
    return width;
}

// No line width is set, so the whole text is shaped as a single line; callers pass texts already
// known to fit.
LogReport::Shaped LogReport::shape(const QString &text) const
{
    QTextLayout layout(text, m_frame.bodyFont, &m_device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), line.isValid() ? line.ascent() : 0};
}

// The reference holds only until the next call, which may insert into the hash or empty it. Use
// the glyphs before asking for another text.
const LogReport::Shaped &LogReport::shapedOf(const QString &text) const
{
    if (const auto it = m_shaped.constFind(text); it != m_shaped.constEnd())
        return *it;
    if (m_shaped.size() >= 10000)
        m_shaped.clear();
    return *m_shaped.insert(text, shape(text));
}

const LogReport::Shaped &LogReport::commentShaped(const QString &text) const
{
    // Comments of their own, which may all differ, never push the readings
    // out of theirs.
    if (const auto it = m_shapedComments.constFind(text); it != m_shapedComments.constEnd())
        return *it;
    if (m_shapedComments.size() >= 2000)
        m_shapedComments.clear();
    return *m_shapedComments.insert(text, shape(text));
}

// Positions are moved by `at` into page coordinates here, which lets draw() put every run down at
// the origin. Indexes and positions are appended in step, because a glyph run pairs them by place.
void LogReport::PageGlyphs::add(const QList<QGlyphRun> &shaped, QPointF at)
{
    for (const QGlyphRun &glyphRun : shaped) {
        const QRawFont font = glyphRun.rawFont();
        auto run = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run &r) { return r.font == font; });
        if (run == m_runs.end())
            run = m_runs.insert(m_runs.end(), Run{font, {}, {}});
        run->indexes += glyphRun.glyphIndexes();
        for (const QPointF &p : glyphRun.positions())
            run->positions << p + at;
    }
}

void LogReport::PageGlyphs::draw(QPainter &painter) const
{
    for (const Run &r : m_runs) {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(r.font);
        glyphRun.setGlyphIndexes(r.indexes);
        glyphRun.setPositions(r.positions);
        painter.drawGlyphRun(QPointF(0, 0), glyphRun);
    }
}

// False means only that a layout must decide. A text of 30 characters gets false even if it would
// fit, and wrapCell() may still find a single line in it.
bool LogReport::fitsOnOneLine(const QString &text, int column) const
{
    if (column == int(LogColumn::TestedAt) && m_timeFits && text.size() == 16)
        return true;
    if (text.size() > kShortText || breaksLines(text))
        return false;
    return widthOf(text) <= m_frame.columnWidth[column] - 2 * m_frame.rowPadding;
}

QStringList LogReport::wrap(const QString &text, int column) const
{
    return wrapCell(text, column).lines;
}

LogReport::Cell LogReport::wrapCell(const QString &original, int column) const
{
    // A null layout tells paintPage() to draw the cell from the remembered glyphs.
    if (fitsOnOneLine(original, column))
        return {{original}, nullptr};
    QString text = original;
    // Pairs go first: "low\r\nok" must give one break, while replacing the carriage return first
    // would give two and an empty line between. The line separator used next is the character at
    // which QTextLayout breaks a line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    Cell cell{{}, std::make_shared<QTextLayout>(text, m_frame.bodyFont, &m_device)};
    QTextLayout &layout = *cell.layout;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal width = m_frame.columnWidth[column] - 2 * m_frame.rowPadding;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Every line stays at the origin. Which page and height it lands on is known only when
        // slices are painted.
        line.setPosition(QPointF(0, 0));
        QString piece = text.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        cell.lines << piece;
    }
    layout.endLayout();
    if (cell.lines.isEmpty()) {
        // A layout without lines has nothing to draw from, so the cell becomes an ordinary
        // one-line cell with empty text.
        cell.lines << QString();
        cell.layout.reset();
    }
    return cell;
}

// The tallest cell decides the row's height. pageSlices() works out the same total from its
// wrapped cells; if the two differed, pages would be painted with other breaks than those
// recorded.
int LogReport::lineCount(const LogEntry &entry) const
{
    int total = 1;
    for (int c = 0; c < kLogColumnCount; ++c) {
        if (c == int(LogColumn::TestedAt) && m_timeFits)
            continue;
        const QString text = logCellText(entry, c);
        if (!fitsOnOneLine(text, c))
            total = std::max(total, int(wrapCell(text, c).lines.size()));
    }
    return total;
}

// Rows go whole onto a page when they fit on one; longer ones are split
// between lines, so nothing is cut.
LogReport::Step LogReport::place(Flow &flow, int remaining, int &take) const
{
    const Frame &f = m_frame;
    int fits = std::max(0, int((f.bodyBottom - flow.y - 2 * f.rowPadding) / f.lineHeight));
    if (!flow.pageHasRows)
        fits = std::max(fits, 1);   // a page too small still moves on
    // A row is moved whole only if the page already has rows. At the top of page 1, below the
    // charts, it is split instead, since moving it would leave the page bare. On NewPage the flow
    // is unchanged, and the caller must start a fresh one.
    if (fits == 0 || (fits < remaining && remaining <= m_pageLines && flow.pageHasRows))
        return Step::NewPage;
    take = std::min(remaining, fits);
    flow.y += take * f.lineHeight + 2 * f.rowPadding;
    flow.pageHasRows = true;
    return Step::Fits;
}

LogStatus LogReport::layOutMore(qint64 budget)
{
    // The budget counts finished entries, and an entry is never left half laid out. When it runs
    // out exactly at the last entry, m_done is set only by the next call.
    for (qint64 done = 0; !m_done && done < budget;) {
        if (m_index >= m_buffer.size()) {
            if (m_sourceAtEnd) {
                m_done = true;
                break;
            }
            // m_before stays the cursor of the source page in hand, because page starts record it;
            // it moves on only when that page is used up. After a failed read the buffer and index
            // are as they were, so another call asks for the same page.
            if (!m_buffer.isEmpty())
                m_before = m_next;
            LogResult<LogPage> page = m_source.page(m_before, kSourcePage);
            if (!page.ok())
                return page;
            m_buffer = std::move(page.value.entries);
            m_next = page.value.last;
            m_sourceAtEnd = page.value.atEnd || m_buffer.isEmpty();
            m_index = 0;
            continue;
        }
        const int total = lineCount(m_buffer[m_index]);
        for (int first = 0; first < total;) {
            int take = 0;
            if (place(m_flow, total - first, take) == Step::NewPage) {
                m_pages.push_back({m_before, m_index, first});
                m_flow = {m_frame.bodyTop, false};
                continue;
            }
            first += take;
        }
        ++m_index;
        ++m_entriesDone;
        ++done;
    }
    return {};
}

// `first` belongs to `entry`, or to the stream's next entry when the page is begun from its
// recorded start. The stream refers to the report's own source, so this must not outlive the
// report.
struct LogReport::Resume {
    int page = 0;   // the page this goes on with
    EntryStream stream;
    std::optional<LogEntry> entry;   // the one that did not fit, or none
    QList<Cell> cells;
    int first = 0;
};

LogResult<QList<LogReport::Slice>> LogReport::pageSlices(int index) const
{
    LogResult<QList<Slice>> out;
    // Taken out of the report at once: a page read out of turn, or one that fails, leaves no stale
    // position behind.
    std::shared_ptr<Resume> at = std::move(m_resume);
    if (!at || at->page != index) {
        const PageStart &start = m_pages[std::size_t(index)];
        at = std::make_shared<Resume>(Resume{index, EntryStream(m_source, start.before, start.skip), {}, {}, start.firstLine});
    }
    EntryStream &stream = at->stream;
    Flow flow{m_frame.bodyTop + (index == 0 ? m_frame.firstPageShift : 0), false};
    int first = at->first;
    std::optional<LogEntry> pending = std::move(at->entry);
    QList<Cell> cells = std::move(at->cells);
    for (std::optional<LogEntry> entry = pending ? std::move(pending) : stream.next(); entry; entry = stream.next()) {
        // Cells handed over from the previous page are already wrapped, so an entry running over
        // several pages is wrapped once.
        if (cells.isEmpty()) {
            for (int c = 0; c < kLogColumnCount; ++c)
                cells << wrapCell(logCellText(*entry, c), c);
        }
        int total = 1;
        for (const Cell &cell : cells)
            total = std::max(total, int(cell.lines.size()));
        while (first < total) {
            const qreal top = flow.y;
            int take = 0;
            if (place(flow, total - first, take) == Step::NewPage) {
                // The last page known so far is filled from the source even if its rows are not
                // laid out yet. No position is kept after it, and the page that follows is begun
                // from its recorded start once there is one.
                if (index + 1 < pageCount()) {
                    at->page = index + 1;
                    at->entry = std::move(entry);
                    at->cells = std::move(cells);
                    at->first = first;
                    m_resume = std::move(at);
                }
                return out;
            }
            Slice slice{entry->id, first, take, top, flow.y - top, {}, {}, {}};
            for (const Cell &cell : cells) {
                // A cell with fewer lines than the row gives an empty list here once its lines
                // have run out, which paintPage() draws as blank.
                slice.lines << cell.lines.mid(first, take);
                slice.totalLines << int(cell.lines.size());
                slice.layouts << cell.layout;
            }
            out.value << slice;
            first += take;
        }
        first = 0;
        cells.clear();
    }
    // The stream ends alike at the log's end and on a failed read; only its status tells them
    // apart. Slices already gathered stay in the result, so callers must check it first.
    static_cast<LogStatus &>(out) = stream.status();
    return out;
}

LogStatus LogReport::paintPage(QPainter &painter, int index) const
{
    // Read before the painter is touched, so a failed read paints nothing and leaves the painter's
    // state alone.
    const LogResult<QList<Slice>> slices = pageSlices(index);
    if (!slices.ok())
        return slices;
    const ReportFonts fonts;
    const Frame &f = m_frame;
    const qreal width = f.pageSize.width();
    const qreal dpi = dpiOf(m_device);
    painter.save();
    // Widths follow the resolution: at 300 dots an inch this pen is 2 pixels wide and the one
    // between rows 1 pixel.
    QPen rule(Qt::black, dpi / 150.0);
    painter.setPen(rule);

    // Title and date printed, on every page.
    painter.setFont(fonts.title);
    const QRectF titleRect(0, 0, width, f.headerTop);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Pool Test Log"));
    painter.setFont(fonts.body);
    painter.drawText(titleRect, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Printed %1")
                         .arg(m_source.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // A report of some days says which, below the date it was printed.
    if (m_source.days) {
        const QString first = m_source.days->first.toString(QStringLiteral("yyyy-MM-dd"));
        const QString last = m_source.days->last.toString(QStringLiteral("yyyy-MM-dd"));
        painter.drawText(titleRect.adjusted(0, f.lineHeight, 0, 0), Qt::AlignRight | Qt::AlignTop,
                         first == last ? QStringLiteral("Tests of %1").arg(first)
                                       : QStringLiteral("Tests of %1 to %2").arg(first, last));
    }

    // The column header.
    painter.setFont(fonts.header);
    const qreal pad = f.rowPadding;
    // The same shift pageSlices() starts page 1's rows with, so that the header stays directly
    // above them.
    const qreal shift = index == 0 ? f.firstPageShift : 0;
    for (int c = 0; c < kLogColumnCount; ++c) {
        const QRectF cell(f.columnLeft[c] + pad, f.headerTop + shift + pad, f.columnWidth[c] - 2 * pad,
                          f.lineHeight);
        painter.drawText(cell, kLogColumns[c].alignment | Qt::AlignVCenter, QString::fromLatin1(kLogColumns[c].header));
    }
    painter.drawLine(QPointF(0, f.bodyTop + shift), QPointF(width, f.bodyTop + shift));

    painter.setFont(fonts.body);
    if (m_source.entries == 0)
        painter.drawText(QRectF(pad, f.bodyTop + shift + pad, width - 2 * pad, f.lineHeight),
                         Qt::AlignLeft | Qt::AlignTop, m_source.days ? kNoTestsText : kEmptyText);
    QPen thin(Qt::gray, dpi / 300.0);
    // Each line drawn at its baseline: no text layout per line, as a
    // rectangle with alignment would cost. The one-line cells' glyphs go
    // into one run per font for the page, and the rules between rows are
    // drawn together: a PDF then holds one text object, not one a cell.
    const qreal ascent = QFontMetricsF(fonts.body, &m_device).ascent();
    PageGlyphs glyphs;
    QList<QLineF> rules;
    // Glyph positions count from the top of their own line. With a row top of 100, a body ascent
    // of 12 and a shaped ascent of 15, the glyphs go to 97 and their baseline to 112, level with
    // the other cells.
    const auto addShaped = [&](const Shaped &shaped, qreal x, qreal top) {
        glyphs.add(shaped.runs, QPointF(x, top + ascent - shaped.ascent));
    };
    for (const Slice &slice : slices.value) {
        for (int c = 0; c < kLogColumnCount; ++c) {
            QStringList shown = slice.lines[c];
            // An entry carried over from an earlier page has usually no lines left in the first
            // column; this marks the row as a continuation.
            if (c == 0 && slice.firstLine > 0 && shown.isEmpty())
                shown << QStringLiteral("(continued)");
            const qreal room = f.columnWidth[c] - 2 * pad;
            const QTextLayout *layout = slice.layouts[c].get();
            for (int k = 0; k < shown.size(); ++k) {
                const qreal top = slice.top + pad + k * f.lineHeight;
                qreal x = f.columnLeft[c] + pad;
                if (layout) {
                    // The glyphs the layout shaped to break the lines.
                    const QTextLine line = layout->lineAt(slice.firstLine + k);
                    // A text 60 wide in a room of 100 starts 20 in. The lower limit of 0 keeps a
                    // wider one from starting left of its column.
                    if (kLogColumns[c].alignment & Qt::AlignHCenter)
                        x += std::max<qreal>(0, (room - line.naturalTextWidth()) / 2);
                    line.draw(&painter, QPointF(x, top + ascent - line.ascent()) - line.position());
                    continue;
                }
                const QString &text = shown[k];
                if (kLogColumns[c].alignment & Qt::AlignHCenter)
                    x += std::max<qreal>(0, (room - widthOf(text)) / 2);
                // Times differ from entry to entry, but their days and their
                // minutes repeat: each shaped once.
                if (c == int(LogColumn::TestedAt) && text.size() == 16 && text[10] == QLatin1Char(' ')) {
                    // The first 11 characters are the day and the space after it. The space is not
                    // shaped, but its width is counted when placing the minutes.
                    const QString day = text.left(11);
                    addShaped(shapedOf(day.chopped(1)), x, top);
                    addShaped(shapedOf(text.mid(11)), x + widthOf(day), top);
                    continue;
                }
                // Readings repeat endlessly: shaped once.
                if (text.size() <= kShortText) {
                    addShaped(c == int(LogColumn::Comment) ? commentShaped(text) : shapedOf(text), x, top);
                    continue;
                }
                painter.drawText(QPointF(x, top + ascent), text);
            }
        }
        rules << QLineF(QPointF(0, slice.top + slice.height), QPointF(width, slice.top + slice.height));
    }
    // Glyphs take the pen's colour, so they are drawn before the gray pen is set; the black one
    // comes back for the footer and charts.
    glyphs.draw(painter);
    painter.setPen(thin);
    painter.drawLines(rules);
    painter.setPen(rule);

    painter.setFont(fonts.footer);
    const QString of = m_done ? QString::number(pageCount()) : QStringLiteral("\u2026");
    painter.drawText(QRectF(0, f.bodyBottom, width, f.pageSize.height() - f.bodyBottom),
                     Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(index + 1).arg(of));

    if (index == 0 && !f.chartsRect.isEmpty()) {
        painter.setFont(verdanaFont(9));
        // get() would wait for charts still being gathered, so ready() is asked first and a
        // preview never hangs here.
        if (!m_source.charts)
            paintTrendCharts(painter, f.chartsRect, TrendData());
        else if (m_source.charts->ready())
            paintTrendCharts(painter, f.chartsRect, m_source.charts->get().value);
        else
            painter.drawText(f.chartsRect, Qt::AlignCenter, kChartsComingText);
    }
    painter.restore();
    return {};
}

LogReportPrint printLogReport(QPagedPaintDevice &device, const LogReportSource &source, QProgressDialog *progress)
{
    LogReport report(device, source);
    return printLogReport(device, report, progress);
}

LogReportPrint printLogReport(QPagedPaintDevice &device, LogReport &report, QProgressDialog *progress)
{
    LogReportPrint out;
    // Setting a modal dialog's value handles events, in which the dialog may be destroyed; the
    // watched pointer then turns null.
    const QPointer<QProgressDialog> watched(progress);
    auto cancelled = [&] {
        // A dialog that is gone counts as cancelled, and is tested for first so that it is not
        // touched. Without a dialog nothing is ever cancelled.
        out.cancelled = progress && (!watched || progress->wasCanceled());
        return out.cancelled;
    };
    // Laid out first, so every page's foot knows the last page.
    if (progress) {
        progress->setLabelText(QStringLiteral("Laying out the pages\u2026"));
        // One step more than there are entries, because a dialog by default resets itself on
        // reaching its maximum. For 4500 entries the range ends at 4501 and the values run 2000,
        // 4000, 4500.
        progress->setRange(0, int(std::min<qint64>(report.entries(), INT_MAX)) + 1);
    }
    while (!report.laidOut()) {
        out.status = report.layOutMore(2000);
        if (!out.status.ok())
            return out;
        if (watched)
            progress->setValue(int(std::min<qint64>(report.entriesLaidOut(), progress->maximum() - 1)));
        if (cancelled())
            return out;
    }
    if (progress && watched) {
        progress->setRange(0, report.pageCount());
        progress->setValue(0);
    }
    // Page 1's charts, gathered while the pages were laid out.
    out.status = report.waitForCharts();
    // Failing here, before the painter begins, leaves the device without a started document.
    if (!out.status.ok())
        return out;
    QPainter painter;
    if (!painter.begin(&device)) {
        out.status.error = QStringLiteral("The report could not be printed: the printer did not start.");
        return out;
    }
    // Beginning the painter opens the first page, so a new one is asked for only from the second
    // on. Going in order lets each page take up the position the one before it left.
    for (int p = 0; p < report.pageCount(); ++p) {
        if (p > 0)
            device.newPage();
        out.status = report.paintPage(painter, p);
        if (!out.status.ok())
            break;
        // The dialog is updated at pages 1, 11, 21 and so on, and at the last; Cancel is still
        // looked at after every page.
        if (progress && watched && (p % 10 == 0 || p + 1 == report.pageCount())) {
            progress->setLabelText(QStringLiteral("Printing page %1 of %2\u2026").arg(p + 1).arg(report.pageCount()));
            progress->setValue(p + 1);
        }
        if (cancelled())
            break;
    }
    painter.end();
    // A print that failed or was cancelled reports no pages, even if some had been painted.
    out.pages = out.status.ok() && !out.cancelled ? report.pageCount() : 0;
    return out;
}

} // namespace tw::ui
