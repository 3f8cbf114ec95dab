// How one Tidewell tells another that a long command (Restore, Import,
// Clear, the undo of an import) holds the log's write lock, and which: a
// write that finds the log locked waits as long as such a command lasts,
// saying what it waits for, and gives up after the usual few seconds only
// for a writer that is no Tidewell command (the sqlite3 tool, a stuck
// program).
//
// The command holds advisory locks on `<log>-lock` beside the log while its
// transaction runs: byte 0 says that a command runs, byte 1 + its kind says
// which. They are open-file-description locks (F_OFD_SETLK): the kernel
// drops them the moment the holder's file closes or its process dies
// (a killed restore never leaves others waiting), a waiter tests them
// without taking them (F_OFD_GETLK), and nothing is ever written to the
// file, so it is never half-written and never needs cleaning up. The file
// stays beside the log, empty, for good.
#pragma once

#include <QString>

#include <atomic>
#include <optional>

namespace tw {

enum class LogBulkWork {
    Changing,        // a command of another kind
    Restoring,
    Importing,
    Clearing,
    UndoingImport,
    RedoingImport,
};
inline constexpr int kLogBulkWorkKinds = 6;

// "restoring the log", as a waiting window says it.
QString bulkWorkWords(LogBulkWork work);

class LogBusyLock {
public:
    // Takes the lock for `work` on the log at `logPath`, waiting while
    // another command holds it, until `stop` is set. Not taken (a folder
    // this user may not write, `stop`): the command runs without it. With
    // `refuseHere` false, this process's own writes wait for it as for
    // another Tidewell's rather than being refused (a moment's work of its
    // own, not a command with its dialog up).
    LogBusyLock(const QString &logPath, LogBulkWork work, const std::atomic<bool> &stop,
                bool refuseHere = true);
    ~LogBusyLock();
    LogBusyLock(const LogBusyLock &) = delete;
    LogBusyLock &operator=(const LogBusyLock &) = delete;

    bool held() const { return m_fd >= 0; }

    // What a Tidewell command is doing to the log at `logPath` now, if one
    // runs; `inThisProcess` tells one of this program's own.
    struct Running {
        LogBulkWork work = LogBulkWork::Changing;
        bool inThisProcess = false;
    };
    static std::optional<Running> running(const QString &logPath);

    static QString lockPath(const QString &logPath);

private:
    QString m_path;
    int m_fd = -1;
    LogBulkWork m_work;
    bool m_refuseHere = true;
};

} // namespace tw
