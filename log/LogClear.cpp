// TestLog's Clear Log: the entries the question counted removed in one
// transaction, which commits only once the safety copy beside the log is
// whole on disk. The log is made, by SQLite's page copy into its own file,
// a new log holding only what is kept (entries added since the question)
// and the numbers given out so far: no page of the entries removed is read
// or written again, and once the write-ahead journal is folded back, after
// the command and off the interface thread, the file is as small as that.
#include "log/LogBusy.h"
#include "log/LogErrors.h"
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <limits>

namespace tw {

namespace {

// The log as it will be after the clear, made whole in `work`: the
// entries after `newestId` and the numbers given out, as `now` (a read of
// the log) sees them; nullopt and why when it could not be made.
struct Kept {
    qint64 all = -1, kept = -1;
    QString error;
};

Kept makeClearedLog(SqliteConnection &now, const QString &work, qint64 newestId, const std::atomic<bool> &stop)
{
    Kept out;
    const std::optional<qint64> counted = LogSchema::countedEntries(now.handle());
    out.all = counted ? *counted : now.value("SELECT count(*) FROM entries");
    const qint64 pageSize = now.value("PRAGMA page_size");
    const std::optional<QString> encoding = now.text("PRAGMA encoding");
    // The highest number ever given out, kept so that numbers are never given twice.
    const qint64 given = now.value("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'entries'), 0), "
                                   "coalesce((SELECT max(id) FROM entries), 0))");
    if (out.all < 0 || pageSize <= 0 || !encoding || given < 0) {
        out.error = now.error();
        return out;
    }
    SqliteConnection made(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    const QByteArray setUp = QByteArray("PRAGMA page_size = ").append(QByteArray::number(pageSize));
    const QByteArray setEncoding = QByteArray("PRAGMA encoding = '").append(encoding->toUtf8()).append("'");
    sqlite3_stmt *read = nullptr, *put = nullptr;
    const QByteArray keptRows = QByteArray("SELECT id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
                                           "calcium_value, alkalinity_value, comment FROM entries WHERE id > ")
                                    .append(QByteArray::number(newestId))
                                    .append(" ORDER BY id");
    const bool ok = made.run(setUp.constData()) && made.run(setEncoding.constData())
        && made.run("PRAGMA journal_mode = OFF") && made.run("PRAGMA synchronous = OFF") && made.run("BEGIN")
        && LogSchema::createSchema(made.handle(), [&]() -> std::optional<qint64> {
               qint64 n = 0;
               bool fine = sqlite3_prepare_v2(now.handle(), keptRows.constData(), -1, &read, nullptr) == SQLITE_OK
                   && sqlite3_prepare_v2(made.handle(),
                                         "INSERT INTO entries VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &put,
                                         nullptr)
                       == SQLITE_OK;
               int rc = SQLITE_ROW;
               while (fine && !stop && (rc = sqlite3_step(read)) == SQLITE_ROW) {
                   for (int c = 0; c < 11; ++c)
                       sqlite3_bind_value(put, c + 1, sqlite3_column_value(read, c));
                   fine = sqlite3_step(put) == SQLITE_DONE && sqlite3_reset(put) == SQLITE_OK;
                   ++n;
               }
               fine = fine && !stop && rc == SQLITE_DONE;
               sqlite3_finalize(read);
               sqlite3_finalize(put);
               if (!fine)
                   return std::nullopt;
               return n;
           })
        && made.run("DELETE FROM sqlite_sequence WHERE name = 'entries'")
        && made.run(QByteArray("INSERT INTO sqlite_sequence (name, seq) VALUES ('entries', ")
                        .append(QByteArray::number(given))
                        .append(")")
                        .constData())
        && made.run("COMMIT");
    if (!ok) {
        out.error = stop ? QString() : made.error();
        return out;
    }
    out.kept = LogSchema::countedEntries(made.handle()).value_or(-1);
    return out;
}

} // namespace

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
    if (LogStatus refused = withNotice(refusalOfBulkWork(failedAction)); !refused.ok())
        return refused;
    // The check of a large file reads it whole: it would slow the copy and
    // hold the checkpoint after it back. A cleared file is checked quickly.
    m_file.stopBackgroundCheck();
    const std::optional<LogFile::Identity> expected = m_fileId;
    LogCleared cleared;
    Replaced done;
    QString failure;
    bool copyFailed = false;   // told as the copy's own failure, not the clear's
    std::atomic<bool> stop{false};
    m_running = LogBulkWork::Clearing;
    const auto notRunning = qScopeGuard([this] { m_running.reset(); });
    runOffThread(
        [&] {
            // Other Tidewells' writes wait for the command as long as it
            // lasts (LogBusy.h), from before the write lock to past the commit.
            const LogBusyLock busy(filePath(), LogBulkWork::Clearing, stop);
            if (stop)
                return;
            m_givingSpaceBack = {};   // asked to stop, and joined as soon as it has
            m_file.removeAbandonedWork();
            const auto going = [&stop] { return !stop.load(); };
            // Begun afresh when another Tidewell changed the log between the
            // read that made the new log and the write lock.
            for (int attempt = 0; attempt < 20 && !stop; ++attempt) {
                const LogFile::WorkingFile work = m_file.makeWorkingFile();
                if (work.path.isEmpty()) {
                    failure = work.error;
                    return;
                }
                SqliteConnection now(filePath(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
                Kept kept;
                std::optional<qint64> version;
                if (now.run("BEGIN")) {
                    kept = makeClearedLog(now, work.path, newestId, stop);
                    version = now.value("PRAGMA data_version");
                    now.run("COMMIT");
                }
                if (kept.kept < 0) {
                    LogFile::removeWithJournals(work.path);
                    failure = stop ? QString() : kept.error.isEmpty() ? now.error() : kept.error;
                    return;
                }
                WholeReplacement how;
                how.source = work.path;
                how.locked = [&](bool &again) {
                    // Under the write lock the log can only change here.
                    again = now.value("PRAGMA data_version") != version;
                    if (again)
                        return QStringLiteral("changed");
                    // A copy begun now (or one that read the log as it is)
                    // holds every entry the clear removes.
                    if (copy && !copy->running() && !copy->current())
                        copy->start();
                    return QString();
                };
                how.beforeCommit = [&] {
                    if (!copy)
                        return QString();
                    // Committed only once the copy is whole and on disk; one
                    // that read the log before the lock and missed a change
                    // since is made again.
                    copy->wait(going);
                    if (!stop && copy->made() && !copy->current()) {
                        copy->start();
                        copy->wait(going);
                    }
                    if (stop || copy->current())
                        return QString();
                    copyFailed = true;
                    return safetyCopyRefusal(*copy).error;
                };
                done = replaceWholeLog(filePath(), expected, how, stop, m_options.busyTimeoutMs);
                LogFile::removeWithJournals(work.path);
                cleared.removed = kept.all - kept.kept;
                cleared.kept = kept.kept;
                if (!done.again)
                    return;
            }
        },
        keepGoing, [&] {
            stop = true;
            if (copy)
                copy->stop();
        });
    if (m_fileId && m_checkedId != m_fileId)
        checkLaterFor(*m_fileId);
    if (!done.committed) {
        if (stop || done.stopped)
            return LogStatus{QStringLiteral("The copy was stopped, so nothing was changed."), {}};
        if (!done.refusal.isEmpty() && !done.again)
            return LogStatus{copyFailed ? done.refusal : failedAction + QStringLiteral("\n\n") + done.refusal, {}};
        if (!failure.isEmpty())
            return LogStatus{failedAction + QStringLiteral("\n\n") + sentence(failure), {}};
        return this->failure(failedAction, QSqlError(done.error, done.error, QSqlError::StatementError,
                                                     QString::number(done.code)));
    }
    LogResult<LogCleared> out;
    if (copy) {
        copy->keep();
        removeOlderCopies(filePath(), copy->path(), kBeforeClear);
        if (copy->path() != copy->toldPath())
            out.notice = QStringLiteral("The copy of the log was kept at:\n%1\n\nThe name told before, "
                                        "%2, was taken meanwhile.")
                             .arg(shown(copy->path()), shown(copy->toldPath()));
    }
    // The file gives its space back (if another Tidewell is reading, later)
    // once the command is done.
    m_givingSpaceBack = givingSpaceBack(filePath());
    out.value = cleared;
    emit reset();
    return out;
}

} // namespace tw
