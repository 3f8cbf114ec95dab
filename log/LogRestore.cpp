// TestLog's Restore from backup: the log made exactly the backup's copy (a
// log of this Tidewell's, LogCopies.cpp) in one transaction, by SQLite's
// page copy into the log's own file, which commits only once the log as it
// was is kept whole beside it (a dated copy begun under the write lock, so
// it holds exactly what is replaced). A restore that fails or is stopped
// keeps no copy; the write-ahead journal is folded back into the file after
// the command, off the interface thread.
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <sqlite3.h>

#include <atomic>

namespace tw {

LogResult<LogRestored> TestLog::restoreFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not restored from %1.")
                                     .arg(shown(backup.source()));
    if (LogStatus st = withNotice(ensureOpen(Need::Write, true)); !st.ok()) {
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
        return st;
    }
    // The check of a large file reads it whole: it would slow the copies.
    m_file.stopBackgroundCheck();
    const std::optional<LogFile::Identity> expected = m_fileId;
    LogSafetyCopy kept(filePath(), safetyCopyPath(kBeforeRestore));
    std::atomic<bool> stop{false};
    Replaced done;
    runOffThread(
        [&] {
            // An earlier command's folding back is stopped, not waited for.
            if (m_givingSpaceBack.joinable()) {
                m_givingSpaceBack.request_stop();
                m_givingSpaceBack.join();
            }
            const auto going = [&stop] { return !stop.load(); };
            WholeReplacement how;
            how.source = backup.copy();
            // Under the write lock nothing can be committed: the copy begun
            // now holds exactly what the restore replaces.
            how.locked = [&](bool &) {
                kept.start();
                return QString();
            };
            how.beforeCommit = [&] {
                if (kept.wait(going) || stop)
                    return QString();
                return safetyCopyRefusal(kept).error;
            };
            done = replaceWholeLog(filePath(), expected, how, stop, m_options.busyTimeoutMs);
        },
        keepGoing, [&] {
            stop = true;
            kept.stop();
        });
    LogResult<LogRestored> out;
    if (!done.committed) {
        // The copy goes with `kept`: only a restore that happened keeps one.
        if (stop || done.stopped) {
            out.value.stopped = true;
            return out;
        }
        if (!done.refusal.isEmpty())
            return LogStatus{failedAction + QStringLiteral("\n\n") + done.refusal, {}};
        if (done.sourceFailed)
            return LogStatus{failedAction
                                 + QStringLiteral("\n\nThe backup could not be read (%1). The test log was "
                                                  "not changed.")
                                       .arg(done.error),
                             {}};
        return failure(failedAction, QSqlError(done.error, done.error, QSqlError::StatementError,
                                               QString::number(done.code)));
    }
    kept.keep();
    removeOlderCopies(filePath(), kept.path(), kBeforeRestore);
    out.value.entries = backup.entries();
    out.value.keptPath = kept.path();
    m_givingSpaceBack = givingSpaceBack(filePath());
    emit reset();
    return out;
}

} // namespace tw
