#include "ui/log/LogExtras.h"

#include "ui/shared/AppStyle.h"
#include "ui/log/LogMessages.h"
#include "ui/log/TrendWindow.h"
#include "ui/log/frmLog.h"

#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace tw::ui {

namespace {

const LogSort kOldestFirst{LogColumn::TestedAt, Qt::AscendingOrder};

// Every entry, oldest first, comments whole; nullopt after telling the user
// why the log could not be read.
std::optional<QList<LogEntry>> readWholeLog(TestLog &log, QWidget *parent)
{
    LogResult<QList<LogEntry>> all = log.entries(kOldestFirst);
    if (!reportLogStatus(all, parent))
        return std::nullopt;
    return all.value;
}

TrendWindow *openTrendWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *trends = qobject_cast<TrendWindow *>(w); trends && trends->isVisible())
            return trends;
    return nullptr;
}

} // namespace

std::vector<TrendPoint> trendPoints(const QList<LogEntry> &entries)
{
    std::vector<TrendPoint> points;
    points.reserve(entries.size());
    for (const LogEntry &e : entries)
        points.push_back({e.testedAt, e.readings.ph, e.readings.temp, e.readings.calcium,
                          e.readings.alkalinity, e.comment});
    return points;
}

QRectF reportChartsRect(const QSizeF &page, qreal top, qreal lineHeight, qsizetype entries)
{
    if (entries == 0)
        return {};
    // Too few entries: the sentence saying so, in a few lines.
    const qreal height = entries < 2 ? 3 * lineHeight : page.height() * 0.5;
    return {0, top, page.width(), height};
}

void paintReportCharts(QPainter &painter, const QRectF &rect, const QList<LogEntry> &entries)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setFont(verdanaFont(9));
    paintTrendCharts(painter, rect, trendPoints(entries));
    painter.restore();
}

void showTrends(TestLog &log, QWidget *parent)
{
    const auto entries = readWholeLog(log, parent);
    if (!entries)
        return;
    // One trend window at a time: asked again, it shows the log as it is now.
    TrendWindow *window = openTrendWindow();
    if (window) {
        window->setPoints(trendPoints(*entries));
    } else {
        window = new TrendWindow(trendPoints(*entries));
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tw::ui
