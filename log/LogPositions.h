// Where the stretches of an order of the log begin, so that a list jumping
// to row n of a million (its scroll bar dragged) seeks near there rather
// than walking n entries of the order's index, as OFFSET does. The cursor of
// every kStride-th entry is learnt from a snapshot, off the interface
// thread, in one pass over the order's index. What is learnt holds for the
// log as it was: any commit since, through the log's own connection (its
// count of changes) or any other (PRAGMA data_version), and it is learnt
// again.
#pragma once

#include "log/LogTypes.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;

namespace tw {

class LogSnapshot;

class LogPositions {
public:
    static constexpr qint64 kStride = 4096;

    // The log's state as one connection sees it.
    struct State {
        qint64 dataVersion = -1;
        qint64 changes = -1;
        bool operator==(const State &) const = default;
    };
    static State stateOf(sqlite3 *db);

    // Row `offset` of `sort`: the entries after `after`, the first `skip`
    // passed over.
    struct Seek {
        LogCursor after;
        qint64 skip = 0;
    };

    LogPositions() = default;
    ~LogPositions();
    LogPositions(const LogPositions &) = delete;
    LogPositions &operator=(const LogPositions &) = delete;

    // How to reach row `offset` of `sort` in the log as `db` sees it now;
    // nullopt when a start near it is not known.
    std::optional<Seek> seek(const State &now, const LogSort &sort, qint64 offset);
    // Whether `sort`'s starts are known, or being learnt, for the log as it is.
    bool knows(const State &now, const LogSort &sort);
    // Learns the starts of `sort` and of its reverse from `moment` (one pass
    // over the order's index), taken while the log's connection saw
    // `state`, on a thread of its own.
    void learn(const LogSort &sort, std::shared_ptr<LogSnapshot> moment, const State &state);

private:
    struct Known {
        LogSort sort;
        State state;
        std::vector<LogCursor> starts;
    };
    std::mutex m_lock;
    std::vector<Known> m_known;
    bool m_learning = false;
    State m_learningState;
    std::thread m_worker;
};

} // namespace tw
