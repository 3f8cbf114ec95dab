// What a write transaction on a connection of its own (TestLog's
// sideTransaction, in SideTransaction.cpp) shares with the body it runs,
// which may be off the interface thread; and the whole log replaced in one
// transaction by another database's pages (Restore, Clear Log).
#pragma once

#include "log/LogFile.h"
#include "log/SqliteConnection.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace tw {

// What a transaction on a side connection shares with its body.
struct SideWork {
    explicit SideWork(SqliteConnection &connection) : side(connection) {}
    SqliteConnection &side;
    std::atomic<bool> stopAsked{false};
    bool failed = false;      // a statement failed: the side holds why
    bool committed = false;
    std::function<void()> after;   // once committed, on the side still
};

// The log at `logPath` made, in one transaction, exactly the database at
// `source` (a file of the caller's own, no one else writes): SQLite's page
// copy into the log, on a connection of its own and on the calling thread.
// Other connections go on reading the log as it was until it commits, and
// see the new one after; the file keeps its identity.
struct WholeReplacement {
    QString source;
    // The log's write lock is held and nothing is written yet: why not to go
    // on (the caller's own words), or empty. `again` asks to begin afresh.
    std::function<QString(bool &again)> locked;
    // Every page but the last is copied: why not to commit, or empty.
    std::function<QString()> beforeCommit;
};
struct Replaced {
    bool committed = false;
    bool stopped = false;
    bool again = false;         // asked by `locked`: nothing was changed
    QString refusal;            // from `locked` or `beforeCommit`
    int code = 0;               // SQLite's failure, and its text
    QString error;
    bool sourceFailed = false;  // the failure was the source's, not the log's
};
Replaced replaceWholeLog(const QString &logPath, const std::optional<LogFile::Identity> &expected,
                         const WholeReplacement &how, const std::atomic<bool> &stop, int busyTimeoutMs);

// While alive, `db` waits for a lock another connection holds (a busy
// handler) up to `limitMs`, and not at all once `stop` is set.
class StoppableWait {
public:
    StoppableWait(sqlite3 *db, const std::atomic<bool> &stop, int limitMs);
    StoppableWait(const StoppableWait &) = delete;
    StoppableWait &operator=(const StoppableWait &) = delete;

private:
    const std::atomic<bool> &m_stop;
    int m_limitMs;
    std::chrono::steady_clock::time_point m_since;
    static int wait(void *self, int tries);
};

// A log much changed in one go gives its space back: its write-ahead journal
// folded into it and emptied, off the interface thread once the command is
// done, never holding the write lock while a reader keeps it from the
// journal, and stopped when asked.
std::jthread givingSpaceBack(const QString &logPath);

} // namespace tw
