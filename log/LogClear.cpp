// TestLog's Clear Log: the entries the question counted removed in one
// transaction, which commits only once the safety copy beside the log is
// whole on disk, and the file giving its space back after the command.
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <sqlite3.h>

#include <limits>

namespace tw {

LogResult<qint64> TestLog::clear()
{
    LogResult<LogCleared> cleared = clearUpTo(std::numeric_limits<qint64>::max());
    LogResult<qint64> out(cleared);
    out.value = cleared.value.removed;
    return out;
}

LogResult<LogCleared> TestLog::clearUpTo(qint64 newestId, LogSafetyCopy *copy,
                                         const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not cleared.");
    if (LogStatus st = withNotice(ensureOpen(Need::Write, true)); !st.ok()) {
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
        return st;
    }
    if (m_givingSpaceBack.joinable())
        m_givingSpaceBack.join();
    // The check of a large file reads it whole: it would slow the copy and
    // hold the checkpoint after it back. A cleared file is checked quickly.
    m_file.stopBackgroundCheck();
    LogCleared cleared;
    bool done = false;
    QString refusal;
    const auto stillGoing = [](SideWork &work) { return [&work] { return !work.stopAsked.load(); }; };
    LogResult<LogCleared> out = withNotice(sideTransaction(
        {}, failedAction, keepGoing, [&](SideWork &work) -> QString {
            SqliteConnection &log = work.side;
            // Under the write lock the log can only change here: a copy
            // begun now (or one that read it as it is) holds every entry
            // the delete below removes. It goes on while the entries go.
            if (copy && !copy->running() && !copy->current())
                copy->start();
            const std::optional<qint64> counted = LogSchema::countedEntries(log.handle());
            const qint64 all = counted ? *counted : log.value("SELECT count(*) FROM entries");
            cleared.kept = log.value(
                QByteArray("SELECT count(*) FROM entries WHERE id > ").append(QByteArray::number(newestId)).constData());
            cleared.removed = all - cleared.kept;
            // Zeroing every freed page would write the whole file once more;
            // the VACUUM below leaves no freed page behind.
            work.failed = all < 0 || cleared.kept < 0 || !log.run("PRAGMA secure_delete = 0");
            // A DELETE of every row drops the table's pages at once; one with
            // a condition would visit every row and each of its index entries.
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64>) -> std::optional<qint64> {
                const QByteArray keep = QByteArray("CREATE TEMP TABLE kept_entries AS SELECT * FROM "
                                                   "entries WHERE id > ")
                                            .append(QByteArray::number(newestId));
                work.failed = work.failed || (cleared.kept > 0 && !log.run(keep.constData()))
                    || !log.run("DELETE FROM entries")
                    || (cleared.kept > 0
                        && (!log.run("INSERT INTO entries SELECT * FROM temp.kept_entries")
                            || !log.run("DROP TABLE temp.kept_entries")));
                return work.failed ? std::nullopt : std::optional<qint64>(cleared.kept);
            });
            if (work.failed)
                return {};
            work.after = [&] { done = true; };
            if (!copy)
                return {};
            // Committed only once the copy is whole and on disk; one that
            // read the log before the lock and missed a change since is
            // made again.
            copy->wait(stillGoing(work));
            if (!work.stopAsked && copy->made() && !copy->current()) {
                copy->start();
                copy->wait(stillGoing(work));
            }
            if (work.stopAsked)
                return {};
            if (!copy->current())
                return refusal = safetyCopyRefusal(*copy).error;
            return {};
        }, LogBulkWork::Clearing));
    if (m_fileId && m_checkedId != m_fileId)
        checkLaterFor(*m_fileId);
    if (!refusal.isEmpty())   // told as the copy's own failure, not the clear's
        return LogStatus{refusal, out.notice};
    if (!out.ok())
        return out;
    if (!done)   // stopped by the user
        return LogStatus{QStringLiteral("The copy was stopped, so nothing was changed."), out.notice};
    if (copy) {
        copy->keep();
        removeOlderCopies(filePath(), copy->path(), kBeforeClear);
    }
    // The file gives its space back (if another Tidewell is reading, later)
    // once the command is done: shrinking a large file on disk takes a
    // moment nobody needs to wait for.
    m_givingSpaceBack = std::jthread([path = filePath()] {
        SqliteConnection side(path, SQLITE_OPEN_READWRITE);
        side.run("VACUUM");
        side.run("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    out.value = cleared;
    emit reset();
    return out;
}

} // namespace tw
