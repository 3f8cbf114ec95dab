// TestLog's copies the user chooses: Back up (a consistent copy written
// whole under a working name and renamed over the chosen file), a backup
// opened for a restore or an import (copied into the log's folder by SQLite
// and judged there, the chosen file never changed), Restore (every entry
// replaced in one transaction, the log as it was kept beside it first) and
// Import (a backup's entries or a CSV file's rows added in one transaction,
// those the log already held skipped).
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/LogSafetyCopy.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include "core/CsvImport.h"
#include "core/LooseValue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw {

namespace {

const char *const kEntryColumnsNoId =
    "tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

struct Copied {
    QString error;   // empty: done (or stopped)
    int code = 0;    // SQLite's primary code of the failure
    bool stopped = false;
};

// VACUUM INTO `work`, off this thread while `keepGoing` is asked.
bool vacuumInto(SqliteConnection &source, const QString &work, const LogKeepGoing &keepGoing, bool &stopped)
{
    bool ok = false;
    runOffThread([&] { ok = source.run("VACUUM INTO ?", work); }, keepGoing, [&] {
        stopped = true;
        source.interrupt();
    });
    return ok && !stopped;
}

// A consistent copy of the database at `from`, made one file (no journal
// beside it) under a working name, synced, and renamed to `to`: over a file
// there when `replace`, otherwise only to a free name.
Copied copyDatabase(const QString &from, const QString &to, bool replace,
                    const LogKeepGoing &keepGoing = {})
{
    const QString work = LogFile(to).newWorkingPath();
    Copied out;
    {
        SqliteConnection source(from, SQLITE_OPEN_READONLY);
        if (!vacuumInto(source, work, keepGoing, out.stopped)) {
            if (!out.stopped)
                out = {source.error(), source.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    {
        SqliteConnection made(work, SQLITE_OPEN_READWRITE);
        if (!made.run("PRAGMA journal_mode = DELETE")) {
            out = {made.error(), made.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    LogFile::syncFile(work);
    const bool moved = replace
        ? std::rename(QFile::encodeName(work).constData(), QFile::encodeName(to).constData()) == 0
        : LogFile::renameNoReplace(work, to);
    if (!moved) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        LogFile::removeWithJournals(work);
        return out;
    }
    LogFile::syncFolder(QFileInfo(to).absolutePath());
    return out;
}

const char *const kUnsoundRows =
    "SELECT count(*) FROM entries WHERE typeof(tested_at) != 'text' OR "
    "julianday(tested_at) IS NULL OR typeof(ph) != 'text' OR typeof(temp) != 'text' OR "
    "typeof(calcium) != 'text' OR typeof(alkalinity) != 'text' OR typeof(comment) != 'text' OR "
    "typeof(ph_value) NOT IN ('real', 'integer') OR typeof(temp_value) NOT IN ('real', 'integer') "
    "OR typeof(calcium_value) NOT IN ('real', 'integer') OR "
    "typeof(alkalinity_value) NOT IN ('real', 'integer')";

// Why the checked copy of a backup cannot be used; empty when it can, with
// its entries counted.
QString judgeBackupCopy(const QString &copy, qint64 &entries)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("tidewell-backup-%1").arg(++serial);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copy);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            why = db.lastError().databaseText();
        } else {
            const LogSchema::Inspection seen = LogSchema::inspect(db, true);
            QSqlQuery q(db);
            if (seen.readError)
                why = QStringLiteral("it could not be read (%1)").arg(seen.readError->databaseText());
            else if (seen.verdict == LogSchema::Verdict::Newer)
                why = QStringLiteral("it was made by a newer version of Tidewell, which keeps its "
                                     "log in a form this version does not know. Please use that "
                                     "newer version for it");
            else if (seen.verdict == LogSchema::Verdict::Empty)
                why = QStringLiteral("it is not a Tidewell log (it holds no log at all)");
            else if (seen.verdict == LogSchema::Verdict::Damaged)
                why = seen.why;
            else if (!q.exec(QString::fromLatin1(kUnsoundRows)) || !q.next())
                why = QStringLiteral("it could not be read (%1)").arg(q.lastError().databaseText());
            else if (const qint64 bad = q.value(0).toLongLong(); bad > 0)
                why = QStringLiteral("%1 of its entries are not as Tidewell writes them, so it is "
                                     "damaged or was changed by another program")
                          .arg(bad);
            else if (!q.exec(QStringLiteral("SELECT count(*) FROM entries")) || !q.next())
                why = QStringLiteral("it could not be read (%1)").arg(q.lastError().databaseText());
            else
                entries = q.value(0).toLongLong();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return why;
}

// The rows of a CSV file into a table of the side connection's own, gone
// with it; why a row cannot be an entry, or empty (work.failed on an error).
QString fillIncomingRows(SideWork &work, const std::vector<ImportedRow> &rows)
{
    SqliteConnection &log = work.side;
    if (!log.run("CREATE TEMP TABLE incoming_rows (tested_at TEXT, ph TEXT, temp TEXT, calcium "
                 "TEXT, alkalinity TEXT, ph_value REAL, temp_value REAL, calcium_value REAL, "
                 "alkalinity_value REAL, comment TEXT)")) {
        work.failed = true;
        return {};
    }
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(log.handle(),
                                "INSERT INTO temp.incoming_rows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                -1, &st, nullptr);
    QString refused;
    for (size_t n = 0; rc == SQLITE_OK && n < rows.size() && !work.stopAsked; ++n) {
        const ImportedRow &r = rows[n];
        const QByteArray time = storedTimeText(QDateTime::fromSecsSinceEpoch(r.testedAt, Qt::UTC)).toUtf8();
        sqlite3_bind_text(st, 1, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        const std::string *texts[] = {&r.row.ph, &r.row.temp, &r.row.calcium, &r.row.alkalinity};
        for (int i = 0; i < 4; ++i) {
            // Kept as typed, trimmed, as Append keeps them.
            const QByteArray text = QString::fromStdString(*texts[i]).trimmed().toUtf8();
            const auto value = parseNumber(text.toStdString());
            if (!value) {
                refused = QStringLiteral("Line %1: the reading \"%2\" is not a number.")
                              .arg(r.line)
                              .arg(QString::fromUtf8(text));
                break;
            }
            sqlite3_bind_text(st, 2 + i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 6 + i, *value);
        }
        if (!refused.isEmpty())
            break;
        sqlite3_bind_text(st, 10, r.row.comment.data(), int(r.row.comment.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        rc = rc == SQLITE_DONE ? sqlite3_reset(st) : rc;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && refused.isEmpty()) {
        log.take(rc);
        work.failed = true;
    }
    return refused;
}

} // namespace

LogBackupCopy::~LogBackupCopy()
{
    LogFile::removeWithJournals(m_copy);
}

QString defaultBackupName(const QDate &day)
{
    return QStringLiteral("tidewell-log-%1.sqlite").arg(day.toString(Qt::ISODate));
}

bool looksLikeDatabase(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

LogResult<LogBackedUp> TestLog::backupTo(const QString &target, const LogKeepGoing &keepGoing)
{
    const QString failedAction =
        QStringLiteral("The log could not be backed up to %1.").arg(shown(target));
    const QFileInfo to(target);
    if (to.absoluteFilePath() == QFileInfo(filePath()).absoluteFilePath()
        || (to.exists() && m_file.exists() && to.canonicalFilePath() == QFileInfo(filePath()).canonicalFilePath()))
        return LogStatus{failedAction
                             + QStringLiteral("\n\nThat is the log file itself; please choose "
                                              "another name or folder."),
                         {}};
    const LogResult<qint64> counted = count();
    if (!counted.ok())
        return static_cast<LogStatus>(counted);
    if (!m_file.exists())
        return LogStatus{QStringLiteral("The log is empty: there is nothing to back up."), {}};
    LogResult<LogBackedUp> out = static_cast<LogStatus>(counted);
    const Copied copied = copyDatabase(filePath(), target, true, keepGoing);
    if (copied.stopped) {
        out.value.stopped = true;
        return out;
    }
    if (!copied.error.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\n") + copyFailure(copied.code, copied.error), {}};
    // The number the copy holds, which may be more than counted a moment ago.
    qint64 entries = 0;
    const QString why = judgeBackupCopy(target, entries);
    if (!why.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\nThe copy made is not sound: ") + why
                             + QLatin1Char('.'),
                         {}};
    out.value.entries = entries;
    return out;
}

LogResult<std::shared_ptr<LogBackupCopy>> TestLog::openBackup(const QString &source,
                                                               const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The backup %1 cannot be used").arg(shown(source));
    const QString unchanged = QStringLiteral("\n\nThe test log was not changed.");
    if (filePath().isEmpty())
        return static_cast<LogStatus>(ensureOpen(Need::Read, false));
    if (!QFileInfo(source).isFile())
        return LogStatus{failedAction + QStringLiteral(": it is not a file.") + unchanged, {}};
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(filePath()).absoluteFilePath())
        return LogStatus{failedAction + QStringLiteral(": it is the log file itself.") + unchanged, {}};
    if (!QDir().mkpath(m_file.folder()))
        return LogStatus{failedAction + QStringLiteral(": the log's folder %1 cannot be made.")
                                            .arg(shown(m_file.folder()))
                             + unchanged,
                         {}};
    m_file.removeAbandonedWork();
    // Copied by SQLite into the log's folder: a live file is read as one
    // moment of it, and the rename of a restore never crosses disks.
    const QString copy = m_file.newWorkingPath();
    const Copied copied = copyDatabase(source, copy, true, keepGoing);
    if (copied.stopped)
        return LogStatus{};
    if (!copied.error.isEmpty()) {
        const QString why = copied.code == SQLITE_NOTADB || copied.code == SQLITE_CORRUPT
            ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(copied.error)
            : copyFailure(copied.code, copied.error);
        return LogStatus{failedAction + QStringLiteral(": ") + why + QLatin1Char('.') + unchanged, {}};
    }
    qint64 entries = 0;
    const QString why = judgeBackupCopy(copy, entries);
    if (!why.isEmpty()) {
        LogFile::removeWithJournals(copy);
        return LogStatus{failedAction + QStringLiteral(": ") + why + QLatin1Char('.') + unchanged, {}};
    }
    LogResult<std::shared_ptr<LogBackupCopy>> out;
    out.value = std::make_shared<LogBackupCopy>(source, copy, entries);
    return out;
}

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
        }));
    if (!out.ok())
        return out;
    out.value = restored;
    out.value.stopped = stopped;
    if (!stopped)
        emit reset();
    return out;
}

LogResult<LogImported> TestLog::importInto(const QString &attach, const std::vector<ImportedRow> *rows,
                                           const QString &failedAction, const LogKeepGoing &keepGoing)
{
    LogImported imported;
    imported.stopped = true;
    LogResult<LogImported> out = withNotice(sideTransaction(
        attach, failedAction, keepGoing, [&](SideWork &work) -> QString {
            SqliteConnection &log = work.side;
            if (rows) {
                if (QString refused = fillIncomingRows(work, *rows); !refused.isEmpty() || work.failed)
                    return refused;
            }
            const char *table = rows ? "temp.incoming_rows" : "incoming.entries";
            const qint64 newestBefore = log.value("SELECT coalesce(max(id), 0) FROM main.entries");
            const qint64 offered = log.value(QByteArray("SELECT count(*) FROM ").append(table).constData());
            // Equal to an entry the log held before this import: entries
            // repeated within the file itself are all added, as they were there.
            const QByteArray insert =
                QStringLiteral("INSERT INTO main.entries (%1) SELECT %1 FROM %2 AS i WHERE NOT EXISTS "
                               "(SELECT 1 FROM main.entries AS m WHERE m.tested_at = i.tested_at AND "
                               "m.id <= %3 AND m.ph = i.ph AND m.temp = i.temp AND m.calcium = "
                               "i.calcium AND m.alkalinity = i.alkalinity AND m.comment = i.comment) "
                               "ORDER BY i.tested_at, i.rowid")
                    .arg(QLatin1String(kEntryColumnsNoId), QLatin1String(table))
                    .arg(newestBefore)
                    .toUtf8();
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64> before) {
                work.failed = newestBefore < 0 || offered < 0 || !log.run(insert.constData());
                imported.added = log.changes();
                return work.failed ? std::nullopt
                                   : std::optional<qint64>(before.value_or(0) + imported.added);
            });
            imported.alreadyThere = offered - imported.added;
            work.after = [&] { imported.stopped = false; };
            return {};
        }));
    if (!out.ok())
        return out;
    out.value = imported;
    if (imported.added > 0 && !imported.stopped)
        emit reset();
    return out;
}

LogResult<LogImported> TestLog::importFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    return importInto(backup.copy(), nullptr,
                      QStringLiteral("Nothing was imported from %1.").arg(shown(backup.source())),
                      keepGoing);
}

LogResult<LogImported> TestLog::importRows(const std::vector<ImportedRow> &rows, const LogKeepGoing &keepGoing)
{
    return importInto({}, &rows, QStringLiteral("Nothing was imported."), keepGoing);
}

} // namespace tw
