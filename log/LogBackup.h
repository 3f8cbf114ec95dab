// Copies of the test log: a backup the user keeps where they like, the
// dated copies kept beside the log before it is cleared or replaced, and a
// backup looked at before it is restored or imported. Every copy is made by
// SQLite itself (VACUUM INTO, or its page copy for the dated ones), so it is
// one consistent moment of the log even while another Tidewell writes;
// never a copy of the live file's bytes.
#pragma once

#include "log/LogFile.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace tw {

// A backup chosen for a restore or an import, after it was copied by SQLite
// into the log's folder, checked whole and counted. The copy is removed with
// this object; the file the user chose is never changed.
class LogBackupCopy {
public:
    LogBackupCopy(QString source, QString copy, qint64 entries)
        : m_source(std::move(source)), m_copy(std::move(copy)), m_entries(entries)
    {
    }
    ~LogBackupCopy();
    LogBackupCopy(const LogBackupCopy &) = delete;
    LogBackupCopy &operator=(const LogBackupCopy &) = delete;

    const QString &source() const { return m_source; }
    const QString &copy() const { return m_copy; }
    qint64 entries() const { return m_entries; }

private:
    QString m_source;
    QString m_copy;
    qint64 m_entries = 0;
};

// Asked every few milliseconds while a copy runs off this thread (it may
// run the event loop for a progress dialog); false stops the copy.
using LogKeepGoing = std::function<bool()>;

// Runs `work` on another thread while `keepGoing` is asked, or here when
// there is no `keepGoing`; `stop` is called once when it says no (and
// should make `work` end soon).
void runOffThread(const std::function<void()> &work, const LogKeepGoing &keepGoing,
                  const std::function<void()> &stop);

// A dated copy beside the log, made by SQLite's page copy on a thread of its
// own from the moment it starts: one read of the log, written under a
// working name, synced whole and renamed into place (the folder synced)
// before it counts as made. Stopped and removed when destroyed, unless kept.
class LogSafetyCopy {
public:
    LogSafetyCopy(QString logPath, QString path);
    ~LogSafetyCopy();
    LogSafetyCopy(const LogSafetyCopy &) = delete;
    LogSafetyCopy &operator=(const LogSafetyCopy &) = delete;

    const QString &path() const { return m_path; }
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
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    bool m_made = false;
    bool m_kept = false;
    QString m_error;
    int m_code = 0;
    std::optional<qint64> m_dataVersion;   // of the moment copied
    std::optional<LogFile::Identity> m_fileId;   // the log file copied
    struct Source;
    std::unique_ptr<Source> m_source;      // kept open to tell if the log changed since
};

struct LogBackedUp {
    qint64 entries = 0;
    bool stopped = false;   // by the user: no file was written
};

struct LogRestored {
    qint64 entries = 0;   // the log holds now
    QString keptPath;     // the log as it was before
    bool stopped = false; // by the user, before it was done: the log unchanged
};

struct LogImported {
    qint64 added = 0;
    qint64 alreadyThere = 0;   // equal to an entry the log held before
    bool stopped = false;      // by the user, before it was done: nothing added
};

// The dated copies beside the log: "<log name>-before-<occasion>-<date>-<time>.sqlite".
inline constexpr const char *kBeforeClear = "clear";
inline constexpr const char *kBeforeRestore = "restore";
// How many of each occasion's copies are kept; older ones are removed.
inline constexpr int kSafetyCopiesKept = 5;

// The name a backup is offered under: tidewell-log-YYYY-MM-DD.sqlite.
QString defaultBackupName(const QDate &day);

// The file starts as an SQLite database does (a backup, not a CSV file).
bool looksLikeDatabase(const QString &path);

} // namespace tw
