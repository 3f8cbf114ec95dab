/*
 * Prints the test log in two passes over the same device. The layout pass wraps each cell, then
 * cuts the rows into slices with a running y position. The paint pass draws from those stored
 * numbers without measuring again, so both must use the same fonts, padding and resolution. A
 * slice refers to an entry by its index in the wrapped lines, which follow the order of the
 * entries passed in. Charts take room on the first page only, pushing its header and rows down.
 */
#include "ui/log/LogReport.h"

#include "ui/shared/AppStyle.h"
#include "ui/log/LogColumns.h"
#include "ui/log/TrendChart.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace tw::ui {

namespace {

const QString kEmptyText = QStringLiteral("The log has no entries.");

// Both passes build their fonts here; a size changed in only one of them would make the text
// overrun the measured lines.
struct ReportFonts {
    QFont title = verdanaFont(16);
    QFont body = verdanaFont(9);
    QFont header = verdanaFont(9);
    QFont footer = verdanaFont(8);
    ReportFonts()
    {
        title.setBold(true);
        header.setBold(true);
    }
};

// The lines a text takes in a column of the given width: its own line
// breaks kept, long words broken where they must be, nothing left out.
QStringList wrapText(QString text, const QFont &font, QPaintDevice *device, qreal width)
{
    // CRLF must be replaced before the lone CR, or each CRLF would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // QTextLayout breaks a line at LineSeparator, not at a plain newline. The swap is one
    // character for one, so the layout's offsets still index this text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        // A line that ends at a forced break includes the separator in its length; it is dropped
        // so that it is not drawn.
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// The printed report's first page opens with the trend charts: the room
// they take below `top` (empty for an empty log, whose report says so
// itself).
QRectF chartsRect(const QSizeF &page, qreal top, qreal lineHeight, qint64 entries)
{
    if (entries == 0)
        return {};
    // Too few entries: the sentence saying so, in a few lines.
    const qreal height = entries < 2 ? 3 * lineHeight : page.height() * 0.5;
    return {0, top, page.width(), height};
}

void paintCharts(QPainter &painter, const QRectF &rect, const TrendData &charts)
{
    // An empty log has an empty rectangle, and so no charts.
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setFont(verdanaFont(9));
    paintTrendCharts(painter, rect, charts);
    painter.restore();
}

qreal dpiOf(QPagedPaintDevice &device)
{
    // The fallback keeps padding and pen widths, which are fractions of the resolution, from
    // becoming zero.
    return device.logicalDpiY() > 0 ? device.logicalDpiY() : 72;
}

void paintPage(QPainter &painter, QPagedPaintDevice &device, const LogReportLayout &layout,
               int pageIndex, const QDateTime &printedAt)
{
    const ReportFonts fonts;
    const qreal width = layout.pageSize.width();
    const qreal dpi = dpiOf(device);
    // Scales with the device: 2 pixels at 300 dpi, 4 at 600.
    QPen rule(Qt::black, dpi / 150.0);
    painter.setPen(rule);

    // Title and date printed, on every page.
    painter.setFont(fonts.title);
    const QRectF titleRect(0, 0, width, layout.headerTop);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Pool Test Log"));
    painter.setFont(fonts.body);
    painter.drawText(titleRect, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Printed %1")
                         .arg(printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));

    // The column header.
    painter.setFont(fonts.header);
    const qreal pad = layout.rowPadding;
    // Applies only to the header, the rule under it and the empty-log sentence. Slice positions
    // already include the shift, so adding it to them would move the rows twice.
    const qreal shift = pageIndex == 0 ? layout.firstPageShift : 0;
    for (int c = 0; c < kLogColumnCount; ++c) {
        const QRectF cell(layout.columnLeft[c] + pad, layout.headerTop + shift + pad,
                          layout.columnWidth[c] - 2 * pad, layout.lineHeight);
        painter.drawText(cell, kLogColumns[c].alignment | Qt::AlignVCenter,
                         QString::fromLatin1(kLogColumns[c].header));
    }
    painter.drawLine(QPointF(0, layout.bodyTop + shift), QPointF(width, layout.bodyTop + shift));

    painter.setFont(fonts.body);
    const LogReportLayout::Page &page = layout.pages[pageIndex];
    if (layout.lines.isEmpty())
        painter.drawText(QRectF(pad, layout.bodyTop + shift + pad, width - 2 * pad, layout.lineHeight),
                         Qt::AlignLeft | Qt::AlignTop, kEmptyText);
    QPen thin(Qt::gray, dpi / 300.0);
    for (const LogReportLayout::Slice &slice : page.slices) {
        const QList<QStringList> &cells = layout.lines[slice.entry];
        for (int c = 0; c < kLogColumnCount; ++c) {
            // mid() gives an empty list past the end, so a short cell stays blank while a longer
            // one in the same row goes on.
            QStringList shown = cells[c].mid(slice.firstLine, slice.lineCount);
            // On a continued slice the first column has usually run out of lines, and the mark
            // ties the rest to its entry.
            if (c == 0 && slice.firstLine > 0 && shown.isEmpty())
                shown << QStringLiteral("(continued)");
            for (int k = 0; k < shown.size(); ++k) {
                const QRectF cell(layout.columnLeft[c] + pad,
                                  slice.top + pad + k * layout.lineHeight,
                                  layout.columnWidth[c] - 2 * pad, layout.lineHeight);
                painter.drawText(cell, kLogColumns[c].alignment | Qt::AlignTop, shown[k]);
            }
        }
        // Text is drawn in the pen's colour, so the black pen has to be restored before the next
        // slice.
        painter.setPen(thin);
        painter.drawLine(QPointF(0, slice.top + slice.height),
                         QPointF(width, slice.top + slice.height));
        painter.setPen(rule);
    }

    painter.setFont(fonts.footer);
    painter.drawText(QRectF(0, layout.bodyBottom, width, layout.pageSize.height() - layout.bodyBottom),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Page %1 of %2").arg(pageIndex + 1).arg(layout.pages.size()));
}

} // namespace

LogReportLayout layoutLogReport(QPagedPaintDevice &device, const QList<LogEntry> &entries)
{
    const ReportFonts fonts;
    const qreal dpi = dpiOf(device);
    LogReportLayout layout;
    layout.pageSize = device.pageLayout().paintRectPixels(int(dpi)).size();
    layout.bodyFont = fonts.body;
    // Metrics are taken against the device, so that heights come out in its pixels and not the
    // screen's.
    const QFontMetricsF body(fonts.body, &device);
    const QFontMetricsF title(fonts.title, &device);
    const QFontMetricsF footer(fonts.footer, &device);
    layout.lineHeight = body.lineSpacing();
    layout.rowPadding = dpi * 0.03;
    layout.headerTop = title.height() + layout.lineHeight * 0.5;
    layout.bodyTop = layout.headerTop + layout.lineHeight + 2 * layout.rowPadding;
    layout.bodyBottom = layout.pageSize.height() - footer.height() - layout.lineHeight * 0.5;
    layout.chartsRect = chartsRect(layout.pageSize, layout.headerTop, layout.lineHeight, entries.size());
    // One extra line separates the charts from the column header.
    if (!layout.chartsRect.isEmpty())
        layout.firstPageShift = layout.chartsRect.height() + layout.lineHeight;

    int totalTwips = 0;
    for (const LogColumnSpec &c : kLogColumns)
        totalTwips += c.widthTwips;
    qreal left = 0;
    for (const LogColumnSpec &c : kLogColumns) {
        // Columns share the page in proportion to their twips: 1000 of 4000 on a page 2000 pixels
        // wide gives 500.
        const qreal w = layout.pageSize.width() * c.widthTwips / totalTwips;
        layout.columnLeft << left;
        layout.columnWidth << w;
        left += w;
    }

    for (const LogEntry &e : entries) {
        QList<QStringList> cells;
        // The wrapping width leaves padding on both sides, exactly as the cell rectangles in
        // paintPage do.
        for (int c = 0; c < kLogColumnCount; ++c)
            cells << wrapText(logCellText(e, c), fonts.body, &device,
                              layout.columnWidth[c] - 2 * layout.rowPadding);
        layout.lines << cells;
    }

    // Rows go whole onto a page when they fit on one; longer ones are split
    // between lines, so nothing is cut.
    const qreal room = layout.bodyBottom - layout.bodyTop - 2 * layout.rowPadding;
    // The lines one row can have on a page without charts: 600 pixels of room at 20 a line gives
    // 30.
    const int pageLines = std::max(1, int(room / layout.lineHeight));
    layout.pages << LogReportLayout::Page{};
    qreal y = layout.bodyTop + layout.firstPageShift;
    for (int i = 0; i < layout.lines.size(); ++i) {
        // A row is as tall as its longest cell, and at least one line.
        int total = 1;
        for (const QStringList &cell : layout.lines[i])
            total = std::max(total, int(cell.size()));
        int first = 0;
        while (first < total) {
            const int remaining = total - first;
            const bool pageHasRows = !layout.pages.last().slices.isEmpty();
            int fits =
                std::max(0, int((layout.bodyBottom - y - 2 * layout.rowPadding) / layout.lineHeight));
            // With at least one line taken on a page without rows, the loop always advances and
            // cannot add empty pages forever.
            if (!pageHasRows)
                fits = std::max(fits, 1);   // a page too small still moves on
            // With 30 lines to a page and 4 left on one that has rows, a 10-line row moves to the
            // next page whole. A 40-line row cannot fit on any page, so it is split at once into
            // 4, 30 and 6.
            if (fits == 0 || (fits < remaining && remaining <= pageLines && pageHasRows)) {
                layout.pages << LogReportLayout::Page{};
                // Later pages have no charts, so their rows start without the shift.
                y = layout.bodyTop;
                continue;
            }
            const int take = std::min(remaining, fits);
            const qreal height = take * layout.lineHeight + 2 * layout.rowPadding;
            layout.pages.last().slices << LogReportLayout::Slice{i, first, take, y, height};
            y += height;
            first += take;
        }
    }
    return layout;
}

int printLogReport(QPagedPaintDevice &device, const QList<LogEntry> &entries,
                   const QDateTime &printedAt, const TrendData &charts)
{
    const LogReportLayout layout = layoutLogReport(device, entries);
    QPainter painter;
    // Checked before the first page is painted; a device that refuses reports no pages.
    if (!painter.begin(&device))
        return 0;
    // begin() already opens the first page, so newPage() is called only between pages; calling it
    // for the first would leave a blank sheet.
    for (int p = 0; p < layout.pages.size(); ++p) {
        if (p > 0)
            device.newPage();
        paintPage(painter, device, layout, p, printedAt);
        if (p == 0)
            paintCharts(painter, layout.chartsRect, charts);
    }
    painter.end();
    return int(layout.pages.size());
}

} // namespace tw::ui
