// Where the stretches of an order begin, learnt off the interface thread
// so that a jump to row n seeks near it instead of walking n entries.
#include "log/LogPositions.h"

#include "log/LogSnapshot.h"

#include <sqlite3.h>

namespace tw {

namespace {

bool sameSort(const LogSort &a, const LogSort &b)
{
    return a.column == b.column && a.order == b.order;
}

LogSort reversed(LogSort sort)
{
    sort.order = sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    return sort;
}

} // namespace

LogPositions::State LogPositions::stateOf(sqlite3 *db)
{
    State state;
    sqlite3_stmt *st = nullptr;
    if (db && sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        state = {sqlite3_column_int64(st, 0), sqlite3_total_changes64(db)};
    sqlite3_finalize(st);
    return state;
}

LogPositions::~LogPositions()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::optional<LogPositions::Seek> LogPositions::seek(const State &now, const LogSort &sort, qint64 offset)
{
    if (offset < kStride || now.dataVersion < 0)
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(m_lock);
    for (const Known &known : m_known) {
        if (!sameSort(known.sort, sort) || !(known.state == now))
            continue;
        // starts[j] is the entry at position (j + 1) * kStride - 1.
        const qint64 j = std::min<qint64>(offset / kStride, qint64(known.starts.size()));
        if (j == 0)
            return std::nullopt;
        return Seek{known.starts[std::size_t(j - 1)], offset - j * kStride};
    }
    return std::nullopt;
}

bool LogPositions::knows(const State &now, const LogSort &sort)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_learning && m_learningState == now)
        return true;
    for (const Known &known : m_known)
        if (sameSort(known.sort, sort) && known.state == now)
            return true;
    return false;
}

void LogPositions::learn(const LogSort &sort, std::shared_ptr<LogSnapshot> moment, const State &state)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_learning)
            return;
        m_learning = true;
        m_learningState = state;
    }
    if (m_worker.joinable())
        m_worker.join();   // done: it cleared m_learning
    m_worker = std::thread([this, sort, moment = std::move(moment), state] {
        Known forward{sort, state, {}}, backward{reversed(sort), state, {}};
        const bool learnt = moment->scanOrder(sort, kStride, forward.starts, backward.starts).ok();
        const std::lock_guard<std::mutex> lock(m_lock);
        if (learnt) {
            // What was learnt of another state of the log is of no more use.
            std::erase_if(m_known, [&](const Known &k) {
                return !(k.state == state) || sameSort(k.sort, forward.sort) || sameSort(k.sort, backward.sort);
            });
            m_known.push_back(std::move(forward));
            if (!backward.starts.empty())
                m_known.push_back(std::move(backward));
        }
        m_learning = false;
    });
}

} // namespace tw
