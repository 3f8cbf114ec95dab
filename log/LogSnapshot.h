// One moment of the log, for every reader of the whole of it (the report,
// its print and PDF, the CSV export, the trend charts): a read-only
// connection of its own holding one read transaction for its lifetime, so
// the count, every page in every order and the one-pass scans all see the
// log as it was when the snapshot was taken, whatever is written meanwhile.
// Opened by TestLog::snapshot().
//
// The cost of holding one: in WAL mode a writer never waits for a reader,
// but no checkpoint can go past the moment a reader holds, so while a
// snapshot is alive the -wal file grows by every page written (an append
// writes about ten) instead of starting again from its beginning; it goes
// back to its usual size at the first checkpoint after the snapshot ends.
// A checkpoint that must finish (a restore truncating the -wal) waits for
// it. So a snapshot is held as long as its reader shows or writes that
// moment, and no longer.
//
// Its calls may come from two threads at once (the charts gathered on one
// while pages are read on another): each call holds the snapshot's own
// lock, a scan only for a stretch of rows at a time, so a page waits a
// moment at most; SQLite's lock around every call is left out.
#pragma once

#include "log/TestLog.h"

#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;

namespace tw {

class SqliteConnection;

class LogSnapshot {
public:
    ~LogSnapshot();
    LogSnapshot(const LogSnapshot &) = delete;
    LogSnapshot &operator=(const LogSnapshot &) = delete;

    // The number of entries at this moment.
    qint64 count() const { return m_count; }
    LogResult<qint64> countWithin(const LogSpan &span);
    // When the oldest and the newest test were (both invalid: no entries).
    LogResult<std::pair<QDateTime, QDateTime>> testedBetween();
    // As TestLog::page and pageWithin, of this moment.
    LogResult<LogPage> page(const LogSort &sort, const std::optional<LogCursor> &after, int limit,
                            int previewChars = -1);
    LogResult<LogPage> pageWithin(const LogSpan &span, const LogSort &sort,
                                  const std::optional<LogCursor> &after, int limit);

    // For summaries of the whole log that need its numbers alone (the trend
    // charts): each entry's id, time and reading values, in no set order,
    // without building an entry per row. `visit` returns false to stop.
    LogStatus scanReadingValues(const std::function<bool(const TestLog::ReadingValues &)> &visit,
                                const LogSpan *within = nullptr);
    // For writing the whole log out: every entry oldest first, its texts as
    // stored, in UTF-8 as a QString of them would give, the comment whole.
    // The views hold only during `visit`, which returns false to stop.
    LogStatus scanEntries(const std::function<bool(const TestLog::StoredEntry &)> &visit);

    // Where the stretches of `sort`'s order begin, and of its reverse's, in
    // one pass over the order's index: the cursor of every `every`-th entry
    // of each (after the n-th come the entries from position n * every on).
    LogStatus scanOrder(const LogSort &sort, qint64 every, std::vector<LogCursor> &starts,
                        std::vector<LogCursor> &reverseStarts);

    // Whether the log has been changed since this moment, by this Tidewell
    // or another: cheap enough to ask every second.
    bool logChanged();

private:
    friend class TestLog;
    struct Handles;
    LogSnapshot(QString path, int busyTimeoutMs, std::unique_ptr<Handles> handles);
    LogStatus failed(int rc) const;
    // The connection holding the moment (null for the log of no file).
    sqlite3 *handle() const;

    // A call's hold on the connection. A scan gives it up now and then to a
    // call waiting on another thread (a lock alone would let the scan take
    // it straight back).
    class Use {
    public:
        explicit Use(const LogSnapshot &snapshot);
        void letOthersIn();

    private:
        const LogSnapshot &m_snapshot;
        std::unique_lock<std::mutex> m_lock;
    };
    mutable std::mutex m_use;
    mutable std::atomic<int> m_waiting{0};
    QString m_path;
    int m_busyTimeoutMs = 0;
    std::unique_ptr<Handles> m_handles;
    qint64 m_count = 0;
    qint64 m_dataVersion = 0;
    bool m_changed = false;
};

} // namespace tw
