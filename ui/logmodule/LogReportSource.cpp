// What a report is made of: one moment of the log (its count, pages, days
// and charts), or entries at hand; and the charts, gathered from that
// moment on a thread of their own while page 1 shows.
#include "ui/logmodule/LogReport.h"

#include "log/LogSnapshot.h"

namespace tw::ui {

LogSpan spanOf(const LogDays &days)
{
    // Midnight may not exist on a day the clocks change: the day's first
    // moment, whatever it is.
    return {days.first.startOfDay(), days.last.addDays(1).startOfDay()};
}

ReportCharts::ReportCharts(TrendData ready)
{
    std::promise<LogResult<TrendData>> at;
    LogResult<TrendData> result;
    result.value = std::move(ready);
    at.set_value(std::move(result));
    m_result = at.get_future().share();
}

ReportCharts::ReportCharts(Gather gather)
{
    std::promise<LogResult<TrendData>> promise;
    m_result = promise.get_future().share();
    m_worker = std::thread([this, gather = std::move(gather), promise = std::move(promise)]() mutable {
        promise.set_value(gather(m_stop));
    });
}

ReportCharts::~ReportCharts()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

bool ReportCharts::ready() const
{
    return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const LogResult<TrendData> &ReportCharts::get() const
{
    return m_result.get();
}

namespace {

// The report of one moment of the log: its days and its other reports
// read the same moment.
LogResult<LogReportSource> momentReport(const std::shared_ptr<TestLog> &log,
                                        const std::shared_ptr<LogSnapshot> &moment, const LogSort &order,
                                        const QDateTime &printedAt, const std::optional<LogDays> &days)
{
    LogResult<LogReportSource> out;
    LogReportSource &source = out.value;
    const auto tested = moment->testedBetween();
    if (!tested.ok())
        return tested;
    if (tested.value.first.isValid())
        source.logDays = {tested.value.first.toLocalTime().date(), tested.value.second.toLocalTime().date()};
    source.printedAt = printedAt;
    source.days = days;
    source.sourceOf = [log, moment, order, printedAt](const std::optional<LogDays> &other) {
        return momentReport(log, moment, order, printedAt, other);
    };
    source.logChanged = [moment] { return moment->logChanged(); };
    source.again = [log, order, days] {
        return logReportSource(log, order, QDateTime::currentDateTime(), days);
    };
    std::optional<LogSpan> span;
    if (!days) {
        source.entries = moment->count();
        source.page = [moment, order](const std::optional<LogCursor> &after, int limit) {
            return moment->page(order, after, limit);
        };
    } else {
        span = spanOf(*days);
        const auto within = moment->countWithin(*span);
        if (!within.ok())
            return within;
        source.entries = within.value;
        span->mostOfTheLog = within.value > moment->count() / 4;
        source.page = [moment, order, span = *span](const std::optional<LogCursor> &after, int limit) {
            return moment->pageWithin(span, order, after, limit);
        };
    }
    source.charts = std::make_shared<ReportCharts>([moment, span](const std::atomic<bool> &stop) {
        return loadTrendData(*moment, span ? &*span : nullptr, &stop);
    });
    return out;
}

} // namespace

LogResult<LogReportSource> logReportSource(const std::shared_ptr<TestLog> &log, const LogSort &order,
                                           const QDateTime &printedAt, const std::optional<LogDays> &days)
{
    auto moment = log->snapshot();
    if (!moment.ok())
        return moment;
    LogResult<LogReportSource> out = momentReport(log, moment.value, order, printedAt, days);
    if (out.notice.isEmpty())
        out.notice = moment.notice;
    return out;
}

LogReportSource listReportSource(const QList<LogEntry> &entries, const QDateTime &printedAt)
{
    LogReportSource source;
    source.entries = entries.size();
    source.charts = std::make_shared<ReportCharts>(trendDataOf(entries));
    source.printedAt = printedAt;
    // The cursor's id counts the entries given out.
    source.page = [entries](const std::optional<LogCursor> &after, int limit) {
        LogResult<LogPage> out;
        const qsizetype from = after ? qsizetype(after->id) : 0;
        out.value.entries = entries.mid(from, limit);
        out.value.atEnd = from + limit >= entries.size();
        out.value.last = {QVariant(), qint64(from + out.value.entries.size())};
        return out;
    };
    return source;
}

} // namespace tw::ui
