// TestLog's Restore from backup: the log made exactly the backup's copy (a
// log of this Tidewell's, LogCopies.cpp) in one transaction, by SQLite's
// page copy into the log's own file, which commits only once the log as it
// was is kept whole beside it (a dated copy begun under the write lock, so
// it holds exactly what is replaced) and the copy's indexes are found to
// hold exactly its entries (compared meanwhile, on the other cores). A restore that fails or is stopped
// keeps no copy; the write-ahead journal is folded back into the file after
// the command, off the interface thread.
#include "log/LogCopies.h"

#include "log/BackupJudge.h"
#include "log/LogBusy.h"
#include "log/LogErrors.h"
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <optional>

namespace tw {

LogResult<LogRestored> TestLog::restoreFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not restored from %1.")
                                     .arg(shown(backup.source()));
    if (LogStatus refused = withNotice(refusalOfBulkWork(failedAction)); !refused.ok())
        return refused;
    // The check of a large file reads it whole: it would slow the copies.
    m_file.stopBackgroundCheck();
    const std::optional<LogFile::Identity> expected = m_fileId;
    LogSafetyCopy kept(filePath(), safetyCopyPath(kBeforeRestore));
    std::atomic<bool> stop{false};
    Replaced done;
    QString unmade;   // why the copy's indexes could not be made again
    m_running = LogBulkWork::Restoring;
    const auto notRunning = qScopeGuard([this] { m_running.reset(); });
    runOffThread(
        [&] {
            // Other Tidewells' writes wait for the command as long as it
            // lasts (LogBusy.h), from before the write lock to past the commit.
            const LogBusyLock busy(filePath(), LogBulkWork::Restoring, stop);
            if (stop)
                return;
            // An earlier command's folding back is asked to stop, and joined once it has.
            m_givingSpaceBack = {};
            const auto going = [&stop] { return !stop.load(); };
            // The backup's indexes are compared with its entries (begun
            // while the question was read, if it was asked) as its pages are
            // copied; if they do not hold them, nothing is committed, they
            // are made again in the copy, and it begins anew.
            for (int attempt = 0; attempt < 2 && !stop; ++attempt) {
                bool indexesWrong = false;
                WholeReplacement how;
                how.source = backup.copy();
                // Under the write lock nothing can be committed: the copy
                // begun now (or one that read the log as it is) holds exactly
                // what the restore replaces.
                how.locked = [&](bool &) {
                    backup.startComparingIndexes();
                    if (!kept.running() && !kept.current())
                        kept.start();
                    return QString();
                };
                how.beforeCommit = [&] {
                    const std::optional<bool> whole = backup.indexesWhole(stop);
                    if (whole == false) {
                        indexesWrong = true;
                        return QStringLiteral("indexes");
                    }
                    if (kept.wait(going) || stop)
                        return QString();
                    return safetyCopyRefusal(kept).error;
                };
                done = replaceWholeLog(filePath(), expected, how, stop, m_options.busyTimeoutMs);
                if (!indexesWrong)
                    return;
                done = {};
                unmade = rebuildIndexes(backup.copy(), stop);
                if (!unmade.isEmpty())
                    return;
                backup.indexesMadeAgain();
            }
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
        if (!unmade.isEmpty())
            return LogStatus{failedAction + QStringLiteral("\n\nThe backup's copy: ") + sentence(unmade), {}};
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
    // What the file holds now was checked whole as the backup was judged.
    m_checkedId = m_fileId;
    out.value.entries = backup.entries();
    out.value.keptPath = kept.path();
    m_givingSpaceBack = givingSpaceBack(filePath());
    emit reset();
    return out;
}

} // namespace tw
