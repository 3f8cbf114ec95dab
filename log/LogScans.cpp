// The whole log read in one pass, for the trend charts and the CSV export,
// on a snapshot (LogSnapshot): a million entries are read in well under a
// second because the rows are stepped through SQLite's own interface, with
// no QVariant, QString, date or entry built per row — the charts get the
// reading values alone, the export the texts as the UTF-8 SQLite keeps.
// TestLog's own scans take a snapshot for the one pass.
#include "log/LogSnapshot.h"

#include "log/LogErrors.h"
#include "log/LogPaging.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace tw {

namespace {

// Stored times are read here as the list reads them, the stored form by
// its fixed places (SQLite's own date functions cost more than the rest of
// the row); one that is no time has no place on a chart.
const char *const kScan = "SELECT id, tested_at, ph_value, temp_value, calcium_value, "
                          "alkalinity_value FROM entries";
const char *const kWithin = " WHERE tested_at >= ?1 AND tested_at < ?2";

// Oldest first, as the list orders by time: the time index gives the order.
const char *const kScanAll = "SELECT id, tested_at, ph, temp, calcium, alkalinity, comment "
                             "FROM entries ORDER BY tested_at, id";

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

// Rows a scan steps through before it asks whether a page read on another
// thread waits for the connection: well under a millisecond.
constexpr int kRowsAtATime = 2048;

} // namespace

LogStatus LogSnapshot::scanReadingValues(const std::function<bool(const TestLog::ReadingValues &)> &visit,
                                         const LogSpan *within)
{
    if (!m_handles)
        return {};
    const QByteArray sql = QByteArray(kScan) + (within ? kWithin : "");
    const QByteArray from = within ? storedBoundText(within->from).toLatin1() : QByteArray();
    const QByteArray to = within ? storedBoundText(within->to).toLatin1() : QByteArray();
    Use use(*this);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(handle(), sql.constData(), -1, &st, nullptr);
    // Finalized however the pass ends.
    const Statement statement(st, sqlite3_finalize);
    if (rc == SQLITE_OK && within) {
        rc = sqlite3_bind_text(st, 1, from.constData(), int(from.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(st, 2, to.constData(), int(to.size()), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK)
        return failed(rc);
    TestLog::ReadingValues row;
    for (int n = 1; (rc = sqlite3_step(st)) == SQLITE_ROW; ++n) {
        if (n % kRowsAtATime == 0)
            use.letOthersIn();
        const std::optional<qint64> ms = paging::testedAtMsIfAny(st, 1);
        if (!ms)
            continue;
        row.id = sqlite3_column_int64(st, 0);
        row.testedAtMs = *ms;
        for (int i = 0; i < 4; ++i)
            row.readings.*kReadingFields<double>[i] = sqlite3_column_double(st, 2 + i);
        if (!visit(row))
            return {};
    }
    // A step that failed is not the end of the rows.
    return rc == SQLITE_DONE ? LogStatus() : failed(rc);
}

LogStatus LogSnapshot::scanEntries(const std::function<bool(const TestLog::StoredEntry &)> &visit)
{
    if (!m_handles)
        return {};
    Use use(*this);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(handle(), kScanAll, -1, &st, nullptr);
    const Statement statement(st, sqlite3_finalize);
    if (rc != SQLITE_OK)
        return failed(rc);
    TestLog::StoredEntry row;
    std::string spare[5];
    for (int n = 1; (rc = sqlite3_step(st)) == SQLITE_ROW; ++n) {
        if (n % kRowsAtATime == 0)
            use.letOthersIn();
        row.id = sqlite3_column_int64(st, 0);
        row.testedAtMs = paging::testedAtMs(st, 1);
        for (int i = 0; i < 4; ++i)
            row.readings.*kReadingFields<std::string_view>[i] = paging::utf8Of(st, 2 + i, spare[i]);
        row.comment = paging::utf8Of(st, 6, spare[4]);
        if (!visit(row))
            return {};
    }
    return rc == SQLITE_DONE ? LogStatus() : failed(rc);
}

LogStatus LogSnapshot::scanOrder(const LogSort &sort, qint64 every, std::vector<LogCursor> &starts,
                                 std::vector<LogCursor> &reverseStarts)
{
    starts.clear();
    reverseStarts.clear();
    qint64 total = 0;
    if (!m_handles)
        return {};
    const QByteArray sql = QStringLiteral("SELECT %1, id FROM entries%2")
                               .arg(paging::sortKey(sort.column).section(QLatin1Char(' '), 0, 0),
                                    paging::orderBy(sort))
                               .toUtf8();
    Use use(*this);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(handle(), sql.constData(), -1, &st, nullptr);
    const Statement statement(st, sqlite3_finalize);
    if (rc != SQLITE_OK)
        return failed(rc);
    // The entry at position p (from 0) is the (m_count - p)-th from the end.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if ((m_count - total) % every == 0)
            reverseStarts.push_back({paging::keyOf(st, 0), sqlite3_column_int64(st, 1)});
        if (++total % every == 0)
            starts.push_back({paging::keyOf(st, 0), sqlite3_column_int64(st, 1)});
        if (total % kRowsAtATime == 0)
            use.letOthersIn();
    }
    if (rc != SQLITE_DONE)
        return failed(rc);
    // Nearest the end first; none if the count was not the order's.
    std::reverse(reverseStarts.begin(), reverseStarts.end());
    if (total != m_count)
        reverseStarts.clear();
    return {};
}

LogStatus TestLog::scanReadingValues(const std::function<bool(const ReadingValues &)> &visit,
                                     const LogSpan *within)
{
    const LogResult<std::shared_ptr<LogSnapshot>> moment = snapshot();
    if (!moment.ok())
        return moment;
    LogStatus status = moment.value->scanReadingValues(visit, within);
    status.notice = moment.notice;
    return status;
}

LogStatus TestLog::scanEntries(const std::function<bool(const StoredEntry &)> &visit)
{
    const LogResult<std::shared_ptr<LogSnapshot>> moment = snapshot();
    if (!moment.ok())
        return moment;
    LogStatus status = moment.value->scanEntries(visit);
    status.notice = moment.notice;
    return status;
}

} // namespace tw
