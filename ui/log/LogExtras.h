// The log window's view of the log as a whole: trend charts and CSV export,
// added to its context menu, and the same charts for the printed report.
#pragma once

#include "ui/log/TrendChart.h"

#include "log/LogTypes.h"

#include <QList>
#include <QRectF>

#include <vector>

class QPainter;
class QWidget;

namespace tw {
class TestLog;
}

namespace tw::ui {

class frmLog;

std::vector<TrendPoint> trendPoints(const QList<LogEntry> &entries);

// The printed report's first page opens with the trend charts: the room they
// take below `top` on a page of the given size (empty for an empty log,
// whose report says so itself), and the charts painted there.
QRectF reportChartsRect(const QSizeF &page, qreal top, qreal lineHeight, qsizetype entries);
void paintReportCharts(QPainter &painter, const QRectF &rect, const QList<LogEntry> &entries);

// The two commands on the whole log. A log that cannot be read is told to
// the user, and nothing is shown or written.
void showTrends(TestLog &log, QWidget *parent);

} // namespace tw::ui
