// Copies of the test log the user keeps where they like: a backup written
// to a file they choose, and a backup looked at before it is restored or
// imported. Every copy is one consistent moment of its database even while
// another Tidewell writes it (MomentCopy.h), judged before it is used or
// put in place (BackupJudge.h).
#pragma once

#include <QDate>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace tw {

struct IndexFingerprints;

// A backup chosen for a restore or an import, after it was copied into the
// log's folder, judged, made exactly a log of this Tidewell's and counted.
// The copy is removed with this object; the file the user chose is never
// changed.
class LogBackupCopy {
public:
    LogBackupCopy(QString source, QString copy, qint64 entries,
                  std::shared_ptr<const IndexFingerprints> fingerprints = {});
    ~LogBackupCopy();
    LogBackupCopy(const LogBackupCopy &) = delete;
    LogBackupCopy &operator=(const LogBackupCopy &) = delete;

    const QString &source() const { return m_source; }
    const QString &copy() const { return m_copy; }
    qint64 entries() const { return m_entries; }
    // Its indexes, kept as the backup had them, are compared with its
    // entries before it becomes the log, on a thread of their own from the
    // moment this is asked (while a question is read); null fingerprints:
    // they were made here afresh.
    const std::shared_ptr<const IndexFingerprints> &fingerprints() const { return m_fingerprints; }
    void startComparingIndexes() const;
    // Whether they hold exactly its entries (true without fingerprints);
    // nullopt when `stop` was set first or they could not be read.
    std::optional<bool> indexesWhole(const std::atomic<bool> &stop) const;
    // Once its indexes were made again from its entries.
    void indexesMadeAgain() const;

private:
    QString m_source;
    QString m_copy;
    qint64 m_entries = 0;
    std::shared_ptr<const IndexFingerprints> m_fingerprints;
    struct Comparing;
    mutable std::unique_ptr<Comparing> m_comparing;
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
