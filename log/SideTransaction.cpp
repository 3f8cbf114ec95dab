// TestLog's write transaction on a connection of its own, for the changes
// of many entries at once (Import, an import undone): it may run off the
// interface thread behind a progress dialog, and a Cancel interrupts it
// until the moment it commits. While it runs it holds the log's busy lock
// (LogBusy.h), so other Tidewells' writes wait for it, and this log starts
// no other write. And the whole log replaced by another database's pages
// in one transaction (Restore, Clear Log), its commit held until the
// caller says.
#include "log/SideTransaction.h"

#include "log/LogBusy.h"
#include "log/LogErrors.h"
#include "log/TestLog.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>

#include <sqlite3.h>

#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tw {

namespace {

int refuseUnlessOpen(void *open)
{
    return *static_cast<const bool *>(open) ? 0 : 1;
}

} // namespace

LogStatus TestLog::sideTransaction(const QString &attach, const QString &failedAction,
                                   const LogKeepGoing &keepGoing,
                                   const std::function<QString(SideWork &)> &body,
                                   LogBulkWork bulk)
{
    if (LogStatus refused = refusalOfBulkWork(failedAction); !refused.ok())
        return refused;
    const std::optional<LogFile::Identity> expected = m_fileId;
    // The transaction runs on a connection of its own, which may work off
    // this thread; the log's own connection stays out of it meanwhile.
    // Used by one thread at a time (this one, then the worker, then this
    // one again), and interrupted without a lock: SQLite's own locking of
    // every call is spared, a tenth of a bulk insert's time.
    SqliteConnection log(filePath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    SideWork work(log);
    m_running = bulk;
    const auto notRunning = qScopeGuard([this] { m_running.reset(); });
    QString refusal;
    bool attachFailed = false;
    // A stop asked while the commit runs is too late: the interrupt would
    // make COMMIT report a failure of a change it may have made.
    std::mutex stopping;
    bool committing = false;
    // Taken before the write lock, held past the commit and what follows it.
    std::optional<LogBusyLock> busy;
    bool commitOpen = false;
    runOffThread(
        [&] {
            busy.emplace(filePath(), bulk, work.stopAsked);
            if (work.stopAsked)
                return;
            if (!log.run("PRAGMA synchronous = FULL"))
                return;
            // A file brought in that cannot be read is the file's fault, never the log's.
            if (!attach.isEmpty()
                && (!log.run("ATTACH DATABASE ? AS incoming", attach)
                    || log.value("SELECT count(*) FROM incoming.sqlite_master") < 0)) {
                attachFailed = true;
                return;
            }
            if (!log.run("BEGIN IMMEDIATE"))
                return;
            // Only our own COMMIT below may end the transaction. A write
            // stopped part way (a Cancel's interrupt, a full disk) rolls all
            // of it back, and SQLite then commits every later statement on
            // its own at once: a body going on would change the log piece
            // by piece, its counter too. Each such commit fails instead.
            sqlite3_commit_hook(log.handle(), &refuseUnlessOpen, &commitOpen);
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
            // Still ours only if SQLite has not rolled it back under the body.
            const bool whole = !sqlite3_get_autocommit(log.handle());
            commitOpen = true;
            if (whole && !work.failed && log.run("COMMIT")) {
                work.committed = true;
                return;
            }
            SqliteConnection::Failure why = log.failure();
            if (!whole && (why.rc & 0xff) == SQLITE_OK)
                why = {SQLITE_ABORT, QStringLiteral("the change stopped part way, and none of it was kept")};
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
    if (attachFailed)
        return {failedAction + QStringLiteral("\n\nThe backup could not be read (%1). The test log was not changed.")
                                   .arg(log.error()),
                {}};
    return failure(failedAction, QSqlError(QString(), log.error(), QSqlError::StatementError,
                                           QString::number(log.code())));
}

StoppableWait::StoppableWait(sqlite3 *db, const std::atomic<bool> &stop, int limitMs)
    : m_stop(stop), m_limitMs(limitMs), m_since(std::chrono::steady_clock::now())
{
    sqlite3_busy_handler(db, &StoppableWait::wait, this);
}

int StoppableWait::wait(void *self, int)
{
    auto *w = static_cast<StoppableWait *>(self);
    if (w->m_stop || std::chrono::steady_clock::now() - w->m_since > std::chrono::milliseconds(w->m_limitMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

namespace {

// Pages copied at a time, between which a stop is looked at.
constexpr int kPagesPerStep = 2048;

} // namespace

Replaced replaceWholeLog(const QString &logPath, const std::optional<LogFile::Identity> &expected,
                         const WholeReplacement &how, const std::atomic<bool> &stop, int busyTimeoutMs)
{
    Replaced out;
    SqliteConnection from(how.source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
    if (from.value("SELECT count(*) FROM sqlite_master") < 0) {
        out.code = from.code();
        out.error = from.error();
        out.sourceFailed = true;
        return out;
    }
    SqliteConnection log(logPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    const StoppableWait waiting(log.handle(), stop, busyTimeoutMs);
    if (!log.run("PRAGMA synchronous = FULL")) {
        out.code = log.code();
        out.error = log.error();
        return out;
    }
    sqlite3_backup *copy = sqlite3_backup_init(log.handle(), "main", from.handle(), "main");
    if (!copy) {
        out.code = sqlite3_errcode(log.handle()) & 0xff;
        out.error = log.error();
        return out;
    }
    auto fail = [&](int rc, bool sourcesFault) {
        out.code = rc & 0xff;
        out.error = QString::fromUtf8(sqlite3_errmsg(log.handle()));
        out.sourceFailed = sourcesFault;
    };
    // The write lock, as a write waits for it; nothing is copied yet.
    int rc = sqlite3_backup_step(copy, 0);
    if (rc != SQLITE_OK) {
        if (stop)
            out.stopped = true;
        else
            fail(rc, false);
    } else if (LogFile(logPath).identity() != expected) {
        // Only to the file at the log's path now, as every write.
        out.refusal = QStringLiteral("The log file was replaced while it was in use.");
    } else if (how.locked && !(out.refusal = how.locked(out.again)).isEmpty()) {
    } else {
        // The source is the caller's alone: a failure now is the copy's
        // reading of it. The journal's pages are sent to the disk as they
        // are written, so the sync of the commit waits for little more than
        // the last of them.
        const int journal = ::open(QFile::encodeName(logPath + QStringLiteral("-wal")).constData(),
                                   O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        while (rc == SQLITE_OK && !stop && sqlite3_backup_remaining(copy) > 1) {
            rc = sqlite3_backup_step(copy, std::min(kPagesPerStep, sqlite3_backup_remaining(copy) - 1));
            if (journal >= 0)
                ::sync_file_range(journal, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        if (journal >= 0)
            ::close(journal);
        if (rc != SQLITE_OK)
            fail(rc, true);
        else if (!stop && how.beforeCommit)
            out.refusal = how.beforeCommit();
        if (rc == SQLITE_OK && out.refusal.isEmpty() && stop)
            out.stopped = true;
        // The last page, and the commit: not stopped any more.
        if (rc == SQLITE_OK && out.refusal.isEmpty() && !stop) {
            rc = sqlite3_backup_step(copy, -1);
            if (rc == SQLITE_DONE)
                out.committed = true;
            else
                fail(rc, false);
        }
    }
    // Before it is done, this rolls the log's transaction back.
    sqlite3_backup_finish(copy);
    return out;
}

std::jthread givingSpaceBack(const QString &logPath)
{
    return std::jthread([logPath](std::stop_token stop) {
        std::atomic<bool> stopped{false};
        const std::stop_callback asked(stop, [&stopped] { stopped = true; });
        SqliteConnection side(logPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, 0);
        // Folded back as far as readers allow without the write lock (a
        // writer never waits for it); once all of it is, the journal is
        // emptied, which takes the write lock for a moment only. Tried
        // again a while later when a reader still needs the journal, for a
        // minute at most.
        for (int tries = 0; tries < 300 && !stop.stop_requested(); ++tries) {
            // The connection opens its journal on its first read.
            int inJournal = -1, folded = -1;
            if (side.value("SELECT count(*) FROM sqlite_master") >= 0
                && sqlite3_wal_checkpoint_v2(side.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &inJournal, &folded)
                    == SQLITE_OK
                && inJournal >= 0 && inJournal == folded) {
                // Emptying a large journal takes the disk a moment: writers,
                // of this Tidewell too, wait for it as for a command.
                const LogBusyLock moment(logPath, LogBulkWork::Changing, stopped, false);
                if (sqlite3_wal_checkpoint_v2(side.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
                    == SQLITE_OK)
                    return;
            }
            for (int slept = 0; slept < 200 && !stop.stop_requested(); slept += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

} // namespace tw
