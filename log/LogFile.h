// The test log's file on disk and its safety: which file is at the log's
// path, whether it is a sound log, making a new one whole, setting a
// damaged one aside, and syncing the folder so a rename survives a power
// cut. Links are never followed where the log and its journals belong, and
// every file a command makes and renames into place has a working name of
// one form, so that what a killed Tidewell left is found and removed. The
// entries in it are TestLog's.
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
    // The file at a path, told apart from one put in its place.
    struct Identity {
        quint64 device = 0, inode = 0;
        bool operator==(const Identity &) const = default;
    };

    explicit LogFile(QString path);
    ~LogFile();

    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    const QString &path() const { return m_path; }
    QString folder() const;
    std::optional<Identity> identity() const;
    bool exists() const;
    // What stands where the log or one of its journals belongs and is not a
    // plain file (a link, even one to nowhere, a folder, anything else),
    // worded for the user with where it is; nullopt when nothing is.
    std::optional<QString> inTheWay() const;
    // What `path` is of the log's own files, as the user reads it ("the log
    // file itself", "the log's write-ahead journal", …), links followed and
    // the file told by device and inode, so that the same file under another
    // name is found too; nullopt when it is none of them.
    std::optional<QString> ownFileAt(const QString &path) const;
    // Why this user may not change the log (the file, or the folder its
    // journals and set-aside copies go in); nullopt when they may.
    std::optional<QString> whyNotWritable() const;
    bool hasRollbackJournal() const;
    bool hasWriteAheadLog() const;
    qint64 size() const;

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

    // A file made whole before it is renamed into place (a new log, a copy,
    // a backup in the folder chosen for it) is made empty and new under the
    // one working name ".<log's name>.new-<process>-<n>", in the log's
    // folder or in `folder`: never through a link, never over a file. What
    // a Tidewell that is gone left under such a name in a folder is removed
    // by removeAbandonedWork() there.
    struct WorkingFile {
        QString path;    // empty when none could be made
        QString error;   // then errno's text
        int errorNumber = 0;
    };
    WorkingFile makeWorkingFile(const QString &folder = {}) const;
    void removeAbandonedWork(const QString &folder = {}) const;

    // The file-system steps the log's safety rests on, for its copies too.
    // An entry of that name in its folder, whatever it is (a link to
    // nowhere too): a name a copy cannot take.
    static bool nameTaken(const QString &path);
    // makeFolder makes a folder and those missing above it, each new one's
    // name synced in its parent: a log put in it survives a power cut.
    static bool makeFolder(const QString &folder);
    static bool renameNoReplace(const QString &from, const QString &to);
    // False when the file could not be synced (errno tells why).
    static bool syncFile(const QString &path);
    static void syncFolder(const QString &folder);
    static void removeWithJournals(const QString &path);

private:
    class Check;

    QString m_path;
    std::unique_ptr<Check> m_check;
};

} // namespace tw
