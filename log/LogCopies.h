// Copies of the test log the user keeps where they like: a backup written
// to a file they choose, and a backup looked at before it is restored or
// imported. Every copy is made by SQLite itself (VACUUM INTO), so it is one
// consistent moment of the log even while another Tidewell writes; never a
// copy of the live file's bytes.
#pragma once

#include <QDate>
#include <QString>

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
    bool refused = false;      // not every row could be an entry: nothing added
};

// The name a backup is offered under: tidewell-log-YYYY-MM-DD.sqlite.
QString defaultBackupName(const QDate &day);

// The file starts as an SQLite database does (a backup, not a CSV file).
bool looksLikeDatabase(const QString &path);

} // namespace tw
