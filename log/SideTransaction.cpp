// TestLog's write transaction on a connection of its own, for the changes
// of many entries at once (Clear Log, Restore, Import, an import undone): it
// may run off the interface thread behind a progress dialog, and a Cancel
// interrupts it until the moment it commits. While it runs it holds the
// log's busy lock (LogBusy.h), so other Tidewells' writes wait for it, and
// this log starts no other write.
#include "log/SideTransaction.h"

#include "log/TestLog.h"

#include <QScopeGuard>
#include <QSqlError>

#include <sqlite3.h>

#include <mutex>

namespace tw {

LogStatus TestLog::sideTransaction(const QString &attach, const QString &failedAction,
                                   const LogKeepGoing &keepGoing,
                                   const std::function<QString(SideWork &)> &body,
                                   LogBulkWork bulk)
{
    if (LogStatus busy = refusalWhileBusy(failedAction); !busy.ok())
        return busy;
    if (LogStatus st = ensureOpen(Need::Write, true); !st.ok()) {
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
        return st;
    }
    const std::optional<LogFile::Identity> expected = m_fileId;
    // The transaction runs on a connection of its own, which may work off
    // this thread; the log's own connection stays out of it meanwhile.
    SqliteConnection log(filePath(), SQLITE_OPEN_READWRITE);
    SideWork work(log);
    m_running = bulk;
    const auto notRunning = qScopeGuard([this] { m_running.reset(); });
    QString refusal;
    // A stop asked while the commit runs is too late: the interrupt would
    // make COMMIT report a failure of a change it may have made.
    std::mutex stopping;
    bool committing = false;
    // Taken before the write lock, held past the commit and what follows it.
    std::optional<LogBusyLock> busy;
    runOffThread(
        [&] {
            busy.emplace(filePath(), bulk, work.stopAsked);
            if (work.stopAsked)
                return;
            if (!log.run("PRAGMA synchronous = FULL")
                || (!attach.isEmpty() && !log.run("ATTACH DATABASE ? AS incoming", attach))
                || !log.run("BEGIN IMMEDIATE"))
                return;
            // Only to the file at the log's path now, as every write.
            if (m_file.identity() != expected) {
                refusal = QStringLiteral("The log file was replaced while it was in use.");
                log.run("ROLLBACK");
                return;
            }
            LogSchema::keepCounterWhole(log.handle());
            refusal = body(work);
            {
                std::lock_guard lock(stopping);
                if (!refusal.isEmpty() || work.stopAsked) {
                    log.run("ROLLBACK");
                    return;
                }
                committing = true;
            }
            if (!work.failed && log.run("COMMIT")) {
                work.committed = true;
                return;
            }
            const SqliteConnection::Failure why = log.failure();
            log.run("ROLLBACK");
            log.restoreFailure(why);
        },
        keepGoing, [&] {
            std::lock_guard lock(stopping);
            work.stopAsked = true;
            if (!committing)
                log.interrupt();
        });
    if (work.committed) {
        if (work.after)
            work.after();
        busy.reset();
        return {};
    }
    busy.reset();
    if (!refusal.isEmpty())
        return {failedAction + QStringLiteral("\n\n") + refusal, {}};
    if (work.stopAsked)
        return {};   // told by the caller's `stopped`
    return failure(failedAction, QSqlError(QString(), log.error(), QSqlError::StatementError,
                                           QString::number(log.code())));
}

} // namespace tw
