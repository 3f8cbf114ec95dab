// TestLog's Import: the entries of a backup, or the rows of a CSV file read
// by readLogCsv, added in one transaction on a connection of its own, but
// not those equal (time, readings and comment) to one the log held before.
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include "core/CsvImport.h"
#include "core/LooseValue.h"

#include <QDateTime>

#include <sqlite3.h>

namespace tw {

namespace {

const char *const kEntryColumnsNoId =
    "tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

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
