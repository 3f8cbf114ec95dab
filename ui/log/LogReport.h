// The printed test log: the title and the date printed, the six columns
// with their header on every page, comments wrapped and never cut (an entry
// too long for a page goes on over the next), "Page N of M" at the foot.
// An empty log prints one page that says so.
#pragma once

#include "ui/log/TrendData.h"

#include "log/LogTypes.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class QPagedPaintDevice;

namespace tw::ui {

struct LogReportLayout {
    // A piece of one entry's row on one page: lines [firstLine, firstLine +
    // lineCount) of each of its cells.
    struct Slice {
        int entry = 0;
        int firstLine = 0;
        int lineCount = 0;
        qreal top = 0;
        qreal height = 0;
    };
    struct Page {
        QList<Slice> slices;
    };

    QSizeF pageSize;      // the printable area, in device pixels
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
    QList<QList<QStringList>> lines;   // per entry, per column: its lines as printed
    QList<Page> pages;                 // never empty
};

// Wraps and paginates the entries for the device's page and resolution.
LogReportLayout layoutLogReport(QPagedPaintDevice &device, const QList<LogEntry> &entries);

// Lays out and paints the report on a printer, a print preview or a PDF
// writer. The number of pages printed; 0 when the device would not paint.
int printLogReport(QPagedPaintDevice &device, const QList<LogEntry> &entries,
                   const QDateTime &printedAt, const TrendData &charts);

} // namespace tw::ui
