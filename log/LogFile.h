// The test log's file on disk and its safety: which file is at the log's
// path, whether it is a sound log, making a new one whole, setting a
// damaged one aside, and syncing the folder so a rename survives a power
// cut. The entries in it are TestLog's.
#pragma once

#include "LogTypes.h"

#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSqlDatabase;
class QSqlDriver;
class QSqlQuery;
struct sqlite3;

namespace tw {

class LogFile {
public:
    // The schema version this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 1;

    // The file at a path, told apart from one put in its place.
    struct Identity {
        quint64 device = 0, inode = 0;
        bool operator==(const Identity &) const = default;
    };

    enum class Verdict {
        Empty,     // a new file, or one whose making was cut short
        Sound,
        Newer,     // our tables, written by a newer Tidewell
        Damaged,   // or not a Tidewell log at all
    };
    struct Inspection {
        std::optional<QSqlError> readError;   // could not be read: no verdict
        Verdict verdict = Verdict::Sound;
        QString why;        // for Damaged: what is wrong, for the user
        bool hasCommentIndex = false;
        bool counterWhole = false;   // see countedEntries()
    };

    explicit LogFile(QString path);
    ~LogFile();

    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    const QString &path() const { return m_path; }
    QString folder() const;
    std::optional<Identity> identity() const;
    bool exists() const;
    bool isFolder() const;
    // Why this user may not change the log (the file, or the folder its
    // journals and set-aside copies go in); nullopt when they may.
    std::optional<QString> whyNotWritable() const;
    bool hasRollbackJournal() const;
    bool hasWriteAheadLog() const;
    qint64 size() const;

    // Looks at an open connection's file in one snapshot, cheaply (header
    // and schema); with `fullCheck`, SQLite's quick_check too.
    static Inspection inspect(const QSqlDatabase &db, bool fullCheck);

    // The tables and indexes of a new log, on a connection in a write
    // transaction; and the indexes a log made by an earlier Tidewell lacks.
    static bool createSchema(QSqlQuery &q);
    static bool addMissingIndexes(QSqlQuery &q);

    // The number of entries, kept in a one-row table by triggers on the
    // entries, so that every writer (an older Tidewell, the sqlite3 tool)
    // keeps it exact and reading it costs nothing; the file's version is
    // unchanged, so an older Tidewell still writes the log. nullopt when
    // any piece of it is missing or not as made here: then it says nothing.
    // Inside a read transaction, for one snapshot with what else is read.
    static std::optional<qint64> countedEntries(sqlite3 *db);
    // Inside a write transaction: makes the counter whole if a piece of it
    // is missing or damaged (counting once). It never fails the write: if
    // it cannot be made, its triggers go, so an insert cannot fail on it.
    static void keepCounterWhole(sqlite3 *db);
    // A bulk change of the entries inside a write transaction, made without
    // the counter's triggers (with any trigger SQLite keeps a statement
    // journal for every row, twice the time of a bulk insert, and deletes
    // row by row), the counter set after it. `change` is given the count
    // before it (nullopt: no counter) and returns the count after it, or
    // nullopt when it failed. Never fails the change: if the counter cannot
    // be made again, its triggers are gone and count(*) is read instead.
    static bool withoutCounting(sqlite3 *db,
                                const std::function<std::optional<qint64>(std::optional<qint64>)> &change);
    // The SQLite handle beneath a Qt connection.
    static sqlite3 *handleOf(const QSqlDatabase &db);
    static sqlite3 *handleOf(const QSqlDriver *driver);

    // Builds a new, empty log under a working name in the same folder and
    // renames it into place, so a half-made log is never at the path. If
    // another Tidewell made one first, that one is kept.
    LogStatus create();

    // Moves the file and its journals aside under a new name, unchanged.
    // The new name, or the reason it could not be done (errno's text).
    struct SetAside {
        QString path;
        QString error;
    };
    SetAside setAside() const;

    // Runs quick_check on a connection of its own, off this thread, and
    // calls `done` on `context`'s thread with "ok" or what is wrong (never
    // when the file could not be read). One at a time; a new one, or the
    // destructor, stops the last.
    void checkInBackground(QObject *context, std::function<void(const QString &)> done);
    void stopBackgroundCheck();

    // A fresh name in the log's folder for a file made whole before it is
    // renamed into place; what a killed Tidewell left under such a name is
    // removed by removeAbandonedWork().
    QString newWorkingPath() const;
    void removeAbandonedWork() const;

    // The file-system steps the log's safety rests on, for its copies too.
    static bool renameNoReplace(const QString &from, const QString &to);
    static void syncFile(const QString &path);
    static void syncFolder(const QString &folder);
    static void removeWithJournals(const QString &path);

private:
    class Check;

    QString m_path;
    std::unique_ptr<Check> m_check;
};

} // namespace tw
