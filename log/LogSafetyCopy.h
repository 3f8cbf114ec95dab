// The dated copies kept beside the log before it is cleared or replaced:
// "<log name>-before-<occasion>-<date>-<time>.sqlite", each one consistent
// moment of the log even while another Tidewell writes (copied byte for
// byte under a read transaction, MomentCopy.h), under a name no entry of the
// folder has, and only the newest few of each occasion kept.
#pragma once

#include "log/LogFile.h"
#include "log/OffThread.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace tw {

class SqliteConnection;

// A dated copy beside the log, made on a thread of its own from the moment
// it starts: one moment of the log, written under a working name, synced
// whole and renamed into place (the folder synced) before it counts as
// made; if its name was taken meanwhile, under the next free one (path()
// tells, once it is made). Stopped and removed when destroyed, unless kept.
class LogSafetyCopy {
public:
    LogSafetyCopy(QString logPath, QString path);
    ~LogSafetyCopy();
    LogSafetyCopy(const LogSafetyCopy &) = delete;
    LogSafetyCopy &operator=(const LogSafetyCopy &) = delete;

    const QString &path() const { return m_path; }
    // The name it was asked to take, which path() may differ from.
    const QString &toldPath() const { return m_toldPath; }
    // Begins a copy afresh (what an earlier one made is removed first).
    void start();
    // Until it is made, stopped or failed; keepGoing is asked every few
    // milliseconds, and a no stops it. Without keepGoing, waits here.
    bool wait(const LogKeepGoing &keepGoing = {});
    void stop();
    bool made() const { return m_made; }
    bool running() const { return !m_done; }
    // Why it failed (SQLite's primary code in code()); empty when it did not.
    const QString &error() const { return m_error; }
    int code() const { return m_code; }
    // Made, and nothing committed to the log since it read it (asked while
    // the log's write lock is held, nothing can be committed after).
    bool current();
    // The change it guards was made: the copy stays.
    void keep() { m_kept = true; }

private:
    void run();
    void join();

    QString m_logPath;
    QString m_path;
    QString m_toldPath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    bool m_made = false;
    bool m_kept = false;
    QString m_error;
    int m_code = 0;
    std::optional<qint64> m_dataVersion;   // of the moment copied
    std::optional<LogFile::Identity> m_fileId;   // the log file copied
    std::unique_ptr<SqliteConnection> m_source;  // kept open to tell if the log changed since
};

// The dated copies beside the log: "<log name>-before-<occasion>-<date>-<time>.sqlite".
inline constexpr const char *kBeforeClear = "clear";
inline constexpr const char *kBeforeRestore = "restore";
// How many of each occasion's copies are kept; older ones are removed.
inline constexpr int kSafetyCopiesKept = 5;

// Why a dated copy was not made, for the user; nothing was changed.
LogStatus safetyCopyRefusal(const LogSafetyCopy &copy);
// `path`, or the first of "<path without .sqlite>-2.sqlite", "-3", … whose
// name no entry of the folder has.
QString freeCopyName(const QString &path);
// Only the newest kSafetyCopiesKept copies of an occasion stay beside the log.
void removeOlderCopies(const QString &logPath, const QString &kept, const char *occasion);

} // namespace tw
