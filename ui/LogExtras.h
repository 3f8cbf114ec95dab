// The log window's view of the log as a whole: trend charts and CSV export,
// added to its context menu, and the same charts for the printed report.
#pragma once

#include "CsvExport.h"
#include "TrendChart.h"

#include "log/LogTypes.h"

#include <QList>

#include <vector>

class QWidget;

namespace tw {
class TestLog;
}

namespace tw::ui {

class frmLog;

std::vector<TrendPoint> trendPoints(const QList<LogEntry> &entries);
// Oldest first, the order a spreadsheet of tests is read in.
std::vector<tw::CsvRow> csvRows(const QList<LogEntry> &entries);

// Adds "Show trends…" and "Export to CSV…" to the window's context menu.
void addLogExtras(frmLog &window);

// The two commands on the whole log. A log that cannot be read is told to
// the user, and nothing is shown or written.
void showTrends(TestLog &log, QWidget *parent);
void exportLogToCsv(TestLog &log, QWidget *parent);

} // namespace tw::ui
