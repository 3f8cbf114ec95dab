// Copies of the test log: a backup the user keeps where they like, the
// dated copies kept beside the log before it is cleared or replaced, and a
// backup looked at before it is restored or imported. Every copy is made by
// SQLite itself (VACUUM INTO), so it is one consistent moment of the log
// even while another Tidewell writes; never a copy of the live file's bytes.
#pragma once

#include <QDate>
#include <QString>

#include <functional>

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
