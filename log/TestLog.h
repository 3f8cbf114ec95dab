// The test log: the one store Tidewell keeps between runs. One SQLite file
// in the user's data folder, opened on first use. Every write is a single
// short transaction, synced to disk before the call returns, so a crash or
// a second Tidewell at the same time never loses a confirmed entry.
// Viewing reads through a read-only connection, which never waits for a
// writer. The file's own safety is LogFile's.
#pragma once

#include "LogTypes.h"
#include "log/LogBusy.h"
#include "log/LogChanges.h"
#include "log/LogCopies.h"
#include "log/LogSafetyCopy.h"
#include "log/OffThread.h"
#include "log/LogFile.h"
#include "log/LogSchema.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace tw {

struct ImportedRow;
class ImportedRows;
struct SideWork;
class LogPositions;
class LogSnapshot;

// The entries tested from `from` up to but not including `to`: the days a
// report is of.
struct LogSpan {
    QDateTime from, to;
    // They are most of the log: an order other than by time is then read
    // along its own index, not gathered from the time's and sorted.
    bool mostOfTheLog = false;
};

class TestLog : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How long a write waits for another writer to finish its own; a
        // Tidewell's long command is waited for as long as it lasts.
        int busyTimeoutMs = 5000;
    };

    // Called when a write starts to wait for another Tidewell's long
    // command (`what`: "restoring the log"); what it gives is asked every
    // few milliseconds while the wait lasts (it may run the event loop for
    // a note that says so), false giving the write up, and is dropped when
    // the wait ends.
    using WaitNote = std::function<LogKeepGoing(const QString &what)>;

    // A mark of the log as this log's connection sees it, cheap to take
    // (PRAGMA data_version, the file's identity): it differs once another
    // connection or process changed the log.
    struct ChangeMark {
        quint64 connection = 0;   // a new connection's versions start afresh
        qint64 dataVersion = 0;
        std::optional<LogFile::Identity> file;
        bool operator==(const ChangeMark &) const = default;
    };

    enum class ReadOnlyReason {
        None,
        Newer,         // written by a newer Tidewell
        NotWritable,   // this user may read the file but not change it
    };

    // The log in the user's data folder; empty when no place is known
    // (no usable home folder).
    static QString defaultPath();

    explicit TestLog(QString filePath = defaultPath(), QObject *parent = nullptr);
    TestLog(QString filePath, Options options, QObject *parent = nullptr);
    ~TestLog() override;

    TestLog(const TestLog &) = delete;
    TestLog &operator=(const TestLog &) = delete;

    QString filePath() const { return m_file.path(); }

    // The open of a command (View Log, Print, Export): opens the file for
    // reading, if there is one; creates nothing; never waits for a writer.
    // A file found damaged here is set aside, and that is reported in the
    // result's notice. The other reads only report damage.
    LogStatus openForReading();
    // The same before a write: the folder and file exist, the file is sound
    // and this user may change it.
    LogStatus openForWriting();

    // The id of the new entry. The readings are stored as typed (trimmed);
    // each must be a number.
    LogResult<qint64> append(const LogReadings &readings, const QString &comment,
                             const QDateTime &testedAt = {});
    // The same for many entries in one transaction (imports, test fixtures).
    LogResult<int> appendAll(const QList<LogEntry> &entries);
    // The writes made from a window name the entry as the window shows it
    // (its comment perhaps cut for the list). Each checks, in its own
    // transaction, that the log still holds exactly that entry (time,
    // readings as stored, comment) and otherwise changes nothing and
    // answers kChangedElsewhere, `stale` set.
    LogStatus updateComment(const LogEntry &shown, const QString &comment);
    // Replaces the time (unless invalid), readings and comment of `shown`
    // with those of `changed`; the value is the entry as it was. The
    // readings are checked as append() checks them.
    LogResult<LogEntry> updateEntry(const LogEntry &shown, const LogEntry &changed);
    LogStatus remove(const LogEntry &shown);
    // The number of entries removed: all of them.
    LogResult<qint64> clear();
    // Removes the entries up to `newestId` (what a question counted), keeps
    // any added since, and gives the file's space back (LogClear.cpp).
    // With `copy`, the change commits only once that copy holds the log as
    // the change found it, whole and on disk: one begun early (while the
    // question was asked) is used if nothing changed since it read the
    // log, else it is made afresh, beside the delete, under the write lock.
    // With `keepGoing`, the work runs off this thread and may be stopped.
    LogResult<LogCleared> clearUpTo(qint64 newestId, LogSafetyCopy *copy = nullptr,
                                    const LogKeepGoing &keepGoing = {});

    LogResult<qint64> count();
    LogResult<LogTally> tally();
    LogResult<LogEntry> entry(qint64 id);
    // Every entry in the given order (for printing and exporting).
    LogResult<QList<LogEntry>> entries(const LogSort &sort = {});
    // Up to `limit` entries after `after` in the given order, for a view that
    // loads as it scrolls. Comments longer than `previewChars` are cut and
    // marked (LogEntry::commentComplete false); entry() gives them whole.
    LogResult<LogPage> page(const LogSort &sort, const std::optional<LogCursor> &after, int limit,
                            int previewChars = -1);
    // The same for the entries tested within `span` alone, comments whole.
    LogResult<LogPage> pageWithin(const LogSpan &span, const LogSort &sort,
                                  const std::optional<LogCursor> &after, int limit);
    LogResult<qint64> countWithin(const LogSpan &span);
    // When the oldest and the newest test were (both invalid: no entries).
    LogResult<std::pair<QDateTime, QDateTime>> testedBetween();
    // Up to `limit` entries starting `offset` entries from the start of the
    // order, for a view that jumps (the end of a long list is found by
    // reading the order backwards from its end). Far from the start, from
    // the nearest start of a stretch of the order once that is learnt.
    LogResult<LogPage> rows(const LogSort &sort, qint64 offset, int limit, int previewChars = -1);
    // How many entries come before entry `id` in the order.
    LogResult<qint64> position(const LogSort &sort, qint64 id);

    // One moment of the log for a reader of the whole of it (LogSnapshot.h):
    // the count, pages and one-pass scans, unmoved by later writes. An
    // empty log's when there is no file yet.
    LogResult<std::shared_ptr<LogSnapshot>> snapshot();

    // The reading values of each entry (LogSnapshot::scanReadingValues), of
    // a snapshot taken for the one pass.
    struct ReadingValues {
        qint64 id = 0;
        qint64 testedAtMs = 0;   // since the epoch, UTC
        Readings<double> readings{};
    };
    LogStatus scanReadingValues(const std::function<bool(const ReadingValues &)> &visit,
                                const LogSpan *within = nullptr);

    // Every entry as stored (LogSnapshot::scanEntries), of a snapshot taken
    // for the one pass.
    struct StoredEntry {
        qint64 id = 0;
        qint64 testedAtMs = 0;   // since the epoch, UTC
        Readings<std::string_view> readings;
        std::string_view comment;
    };
    LogStatus scanEntries(const std::function<bool(const StoredEntry &)> &visit);

    // Copies of the log (LogCopies.cpp, LogSafetyCopy.cpp). A consistent
    // copy of the whole log at `target`, replacing a file there only once it
    // is whole; the number of entries in it.
    // With `keepGoing`, the copy runs off this thread and may be stopped.
    LogResult<LogBackedUp> backupTo(const QString &target, const LogKeepGoing &keepGoing = {});
    // A backup looked at before it is used: refused when it is damaged, not
    // a Tidewell log, or from a newer Tidewell. Null when stopped.
    LogResult<std::shared_ptr<LogBackupCopy>> openBackup(const QString &source,
                                                         const LogKeepGoing &keepGoing = {});
    // Replaces every entry with the backup's, in one transaction, after the
    // log as it is was kept beside it (see safetyCopyPath).
    // With `keepGoing`, the work runs off this thread and may be stopped.
    LogResult<LogRestored> restoreFrom(const LogBackupCopy &backup,
                                       const LogKeepGoing &keepGoing = {});
    // Adds the entries of a backup, or rows read from a CSV file (one at a
    // time, memory flat), in one transaction, but not those equal (time,
    // readings and comment) to one the log held before. Rows that are not
    // whole() add nothing (value.refused); why is the rows' to tell.
    LogResult<LogImported> importFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing = {});
    LogResult<LogImported> importRows(ImportedRows &rows, const LogKeepGoing &keepGoing = {});
    LogResult<LogImported> importRows(const std::vector<ImportedRow> &rows,
                                      const LogKeepGoing &keepGoing = {});
    // A free name for a dated copy beside the log, and the copy itself;
    // only the newest kSafetyCopiesKept of an occasion stay.
    QString safetyCopyPath(const char *occasion) const;
    LogStatus keepSafetyCopy(const QString &path, const char *occasion,
                             const LogKeepGoing &keepGoing = {});

    // An undo or a redo: the entry of `now`'s or `wanted`'s id becomes
    // exactly `wanted` (its time, readings and comment; none: deleted),
    // provided the log holds exactly `now` (none: no entry has that id).
    // Checked as the writes above.
    LogStatus putBack(const std::optional<LogEntry> &now, const std::optional<LogEntry> &wanted);
    // The undo of an import: its entries taken out, provided each is as the
    // import left it (else kImportChangedElsewhere, `stale` set); and its
    // redo, provided none of their ids is taken. Off this thread with
    // `keepGoing`, as the import ran (LogChanges.cpp).
    LogResult<LogEntryBatch> takeBackImport(const LogImportedSpan &span,
                                            const LogKeepGoing &keepGoing = {});
    LogResult<LogImportedSpan> putBackImport(const LogEntryBatch &batch,
                                             const LogKeepGoing &keepGoing = {});

    // See ChangeMark; an error only when the log cannot be read.
    LogResult<ChangeMark> changeMark();
    // The note a write shows while it waits (see WaitNote); none: it waits
    // without one.
    void setWaitNote(WaitNote note) { m_waitNote = std::move(note); }

    // The file is read but never written (see readOnlyReason()).
    bool isReadOnly() const { return m_readOnly != ReadOnlyReason::None; }
    ReadOnlyReason readOnlyReason() const { return m_readOnly; }

signals:
    void entryAdded(qint64 id);
    void entryChanged(qint64 id);
    void entryRemoved(qint64 id);
    // Many entries changed at once: cleared, bulk-added, or the file moved
    // aside and a fresh log begun.
    void reset();
    // What an entry held before this log changed or deleted it, once that
    // change is committed (for an undo).
    void entryOverwritten(const tw::LogEntry &before, bool removed);
    // The same for every single-entry write, undo and redo included, with
    // the entry as it is now (for an undo stack).
    void entryWritten(const tw::LogChange &change);
    // An import committed, and the entries it added; sent before reset().
    void entriesImported(const tw::LogImportedSpan &span);

private:
    enum class Need { Read, Write };
    enum class Connection { None, ReadOnly, ReadWrite };

    LogStatus ensureOpen(Need need, bool mayMoveAside);
    LogStatus openExisting(Need need, bool mayMoveAside);
    LogStatus openConnection(Connection kind, bool unchanging = false);
    LogStatus prepareForWriting(const LogSchema::Inspection &inspection);
    LogStatus moveAside(const QString &why);
    void closeConnection();
    QSqlDatabase db() const;
    LogStatus readOnlyRefusal() const;
    void checkLaterFor(const LogFile::Identity &identity);

    template <typename Body>
    LogStatus writeTransaction(const QString &failedAction, Body &&body);
    // BEGIN IMMEDIATE, waiting as long as another Tidewell's long command
    // holds the log; an error when it could not begin.
    LogStatus beginWriting(const QString &failedAction);
    // A command of this process is under way: no other may start.
    LogStatus refusalWhileBusy(const QString &failedAction) const;
    // Why a command changing much of the log cannot begin: that, or the log
    // not open for writing; the failure's words after `failedAction`.
    LogStatus refusalOfBulkWork(const QString &failedAction);
    // The transaction's entry checked against the one a window showed.
    LogResult<LogEntry> shownEntryNow(const LogEntry &shown, const QString &failedAction);
    // The number of entries as SQL, inside a transaction: the counter's
    // value, or count(*) for a log without one.
    QString entryCountExpression() const;
    LogStatus insertEntries(const QList<LogEntry> &entries, const QString &failedAction,
                            qint64 *lastId);
    // Binds the readings' texts at `firstText` and their numbers at
    // `firstValue`; an error when one is not a number.
    static LogStatus bindReadings(QSqlQuery &q, const LogReadings &readings, int firstText,
                                  int firstValue, const QString &failedAction);
    LogResult<LogPage> pageOf(const LogSort &sort, const std::optional<LogCursor> &after, int limit,
                              int previewChars, const LogSpan *within);
    // The entry as it is inside the current transaction; nullopt when absent.
    LogResult<std::optional<LogEntry>> entryNow(qint64 id, const QString &failedAction);
    // A write transaction on a connection of its own (off this thread with
    // `keepGoing`), another database attached as `incoming`; `body` returns
    // why the change is refused, or nothing.
    LogStatus sideTransaction(const QString &attach, const QString &failedAction,
                              const LogKeepGoing &keepGoing,
                              const std::function<QString(SideWork &)> &body,
                              LogBulkWork work = LogBulkWork::Changing);
    LogResult<LogImported> importInto(const QString &attach, ImportedRows *rows,
                                      const QString &failedAction, const LogKeepGoing &keepGoing);

    // Words an SQLite error for the user.
    LogStatus failure(const QString &failedAction, const QSqlError &error) const;
    // The same, after taking note of what the error says about the file.
    LogStatus failed(const QString &failedAction, const QSqlError &error);
    LogStatus withNotice(LogStatus status);

    LogFile m_file;
    QString m_connectionName;
    Options m_options;
    Connection m_connection = Connection::None;
    ReadOnlyReason m_readOnly = ReadOnlyReason::None;
    bool m_writeReady = false;   // opened read-write and checked in this process
    bool m_suspect = false;      // SQLite reported damage: check fully before use
    std::optional<LogFile::Identity> m_fileId;    // the file the connection has open
    std::optional<LogFile::Identity> m_checkedId; // the file whose full check ran
    QString m_notice;
    quint64 m_connectionSerial = 0;   // one more for each connection opened
    std::optional<LogBulkWork> m_running;   // a side transaction of this log's is under way
    WaitNote m_waitNote;
    // A cleared file shrinking, after the command is done.
    std::jthread m_givingSpaceBack;
    // Where the orders' stretches begin, for rows() (LogPositions.h).
    std::unique_ptr<LogPositions> m_positions;
};

// What a write from a window says when the entry it showed is no longer
// the one stored.
inline const QString kChangedElsewhere =
    QStringLiteral("This entry was changed in another Tidewell window; the list now shows the log as it is.");
inline LogStatus changedElsewhere()
{
    LogStatus st{kChangedElsewhere, {}};
    st.stale = true;
    return st;
}
inline const QString kImportChangedElsewhere =
    QStringLiteral("An entry this import added was changed in another Tidewell window; the list "
                   "now shows the log as it is.");

} // namespace tw
