// TestLog's Restore from backup: every entry replaced by the backup's in one
// transaction on a connection of its own, after the log as it was is kept
// beside it (a dated safety copy), and the file's space given back when the
// restored log is much smaller.
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <sqlite3.h>

namespace tw {

LogResult<LogRestored> TestLog::restoreFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not restored from %1.")
                                     .arg(shown(backup.source()));
    LogRestored restored;
    qint64 replaced = 0;
    bool stopped = true;
    LogResult<LogRestored> out = withNotice(sideTransaction(
        backup.copy(), failedAction, keepGoing, [&](SideWork &work) -> QString {
            // The write lock is held: what is kept is exactly what is
            // replaced, and no other Tidewell can add to it meanwhile.
            restored.keptPath = safetyCopyPath(kBeforeRestore);
            if (const LogStatus kept = keepSafetyCopy(restored.keptPath, kBeforeRestore); !kept.ok())
                return kept.error;
            // Stopped during the copy, when no statement was there to interrupt.
            if (work.stopAsked)
                return {};
            SqliteConnection &log = work.side;
            replaced = log.value("SELECT count(*) FROM main.entries");
            // As Clear Log: the old pages are reused or given back, not zeroed.
            // Without the counter's triggers, as Clear Log: SQLite drops the
            // table's pages at once only when no delete trigger is there.
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64>) {
                work.failed = replaced < 0 || !log.run("PRAGMA secure_delete = 0")
                    || !log.run("DELETE FROM main.entries")
                    || !log.run("INSERT INTO main.entries (id, tested_at, ph, temp, calcium, "
                                "alkalinity, ph_value, temp_value, calcium_value, alkalinity_value, "
                                "comment) SELECT id, tested_at, ph, temp, calcium, alkalinity, "
                                "ph_value, temp_value, calcium_value, alkalinity_value, comment FROM "
                                "incoming.entries ORDER BY id")
                    || (restored.entries = log.value("SELECT count(*) FROM main.entries")) < 0;
                return work.failed ? std::nullopt : std::optional<qint64>(restored.entries);
            });
            work.after = [&] {
                stopped = false;
                log.run("DETACH DATABASE incoming");
                // A log much smaller than the one replaced gives the space
                // back; one about as large reuses it, without writing it again.
                if (restored.entries < replaced / 2)
                    log.run("VACUUM");
                log.run("PRAGMA wal_checkpoint(TRUNCATE)");
            };
            return {};
        }, LogBulkWork::Restoring));
    if (!out.ok())
        return out;
    out.value = restored;
    out.value.stopped = stopped;
    if (!stopped)
        emit reset();
    return out;
}

} // namespace tw
