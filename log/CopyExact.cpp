// A judged copy made exactly a log of this Tidewell's before it is used: in
// place (pieces no Tidewell reads dropped, ours missing made, the counter
// and the numbers given out set right), or made again entry by entry in a
// new log (another shape, text encoding or page size, or numbers at the end
// of their range, numbered afresh); and its indexes made again.
#include "log/BackupJudge.h"

#include "log/JudgeParts.h"
#include "log/LogFile.h"
#include "log/LogSchema.h"
#include "log/LogTypes.h"
#include "log/SqliteConnection.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace tw {

using namespace judging;

namespace {

// Table and index names come out of the copy itself, so a quote inside one is doubled to keep it
// part of the name: a"b becomes "a""b".
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}



// The entries of `from` into `to`'s new log, numbered afresh when `renumber`.
std::optional<qint64> copyEntries(SqliteConnection &from, SqliteConnection &to, bool renumber, const Stopper &stop)
{
    // Rows come in order of id, with rowid settling equal ids, so numbering afresh keeps their
    // order. A column's place here is also its place in the INSERT: result column col is bound to
    // parameter col + 1, so the two lists must change together.
    Statement q(from.handle(), "SELECT id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
                               "calcium_value, alkalinity_value, comment FROM entries ORDER BY id, rowid");
    sqlite3_stmt *put = nullptr;
    if (!q.ok()
        || sqlite3_prepare_v2(to.handle(),
                              "INSERT INTO entries (id, tested_at, ph, temp, calcium, alkalinity, ph_value, "
                              "temp_value, calcium_value, alkalinity_value, comment) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              -1, &put, nullptr)
            != SQLITE_OK) {
        // When the reading statement failed, put is still null, and finalizing null does nothing.
        sqlite3_finalize(put);
        return std::nullopt;
    }
    qint64 n = 0;
    bool ok = true;
    while (ok && !stop() && q.next()) {
        ++n;
        // Numbered afresh, ids 5, 9 and 2^62 + 3 become 1, 2 and 3.
        sqlite3_bind_int64(put, 1, renumber ? n : q.integer(Id));
        for (int col : {TestedAt, Ph, Temp, Calcium, Alkalinity, Comment}) {
            const std::string_view t = q.text(col);
            // The text belongs to the reading statement and lasts only until its next step, so
            // SQLite is told to take its own copy.
            sqlite3_bind_text(put, col + 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
        }
        for (int col : {PhValue, TempValue, CalciumValue, AlkalinityValue})
            sqlite3_bind_double(put, col + 1, q.real(col));
        // Without the reset, SQLite would refuse the next row's bindings.
        ok = sqlite3_step(put) == SQLITE_DONE && sqlite3_reset(put) == SQLITE_OK;
    }
    sqlite3_finalize(put);
    // The loop ends alike after the last row, on a read error and on a stop; only the first may
    // give a count, or a partly copied log would pass for a whole one.
    if (!ok || stop() || q.rc() != SQLITE_OK)
        return std::nullopt;
    return n;
}

QString failureIn(SqliteConnection &c)
{
    return QStringLiteral("its copy could not be made ready (%1)").arg(c.error());
}

} // namespace

// A rebuild takes precedence over a fix-up, and with neither flag set the copy is left as it is.
// An empty answer also comes back when the work was stopped, so the caller must look at its own
// flag before using the copy. `copy` changes only once the new file is complete.
QString makeCopyExact(QString &copy, const CopyJudgement &judged, int pageSize, const LogFile &log,
                      const std::atomic<bool> &asked)
{
    Stopper stop{asked};
    if (judged.rebuild) {
        const LogFile::WorkingFile made = log.makeWorkingFile();
        if (made.path.isEmpty())
            return QStringLiteral("its copy could not be made in the log's folder (%1)").arg(made.error);
        QString why;
        {
            SqliteConnection from(copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
            guard(from, stop);
            SqliteConnection to(made.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            // Asks about stopping every 1000 or so steps of SQLite's own machine, so a long single
            // statement can be interrupted too. `stop` is declared before the connections because
            // the handler keeps a pointer to it.
            sqlite3_progress_handler(to.handle(), 1000, stopStatement, &stop);
            const QByteArray size = QByteArray("PRAGMA page_size = ").append(QByteArray::number(pageSize > 0 ? pageSize : 4096));
            const qint64 highest = from.value("SELECT coalesce(max(id), 0) FROM entries");
            const bool renumber = highest > kHighestKeptId;
            // The numbers given out so far, unless they run past the range kept.
            const QByteArray keptSequence = QByteArray("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = "
                                                       "'entries' AND typeof(seq) = 'integer' AND seq <= ")
                                                .append(QByteArray::number(kHighestKeptId))
                                                .append("), 0)");
            const qint64 given = renumber ? 0 : std::max<qint64>(0, from.value(keptSequence.constData()));
            std::optional<qint64> entries;
            // Page size and encoding must be set before the first table exists, and the journal
            // and synchronous modes before BEGIN. No journal is needed: a failed file is removed,
            // not rolled back. The entries are copied inside createSchema, through the function
            // handed to it.
            bool ok = to.run(size.constData()) && to.run("PRAGMA encoding = 'UTF-8'")
                && to.run("PRAGMA journal_mode = OFF") && to.run("PRAGMA synchronous = OFF")
                && to.run("PRAGMA cache_size = -65536") && to.run("BEGIN")
                && LogSchema::createSchema(to.handle(), [&] { return entries = copyEntries(from, to, renumber, stop); });
            // Keeps the numbers of deleted entries from being given out again: with highest id 7
            // and 12 given out, 12 is stored and the next entry gets 13. Three entries numbered
            // afresh store 3.
            const qint64 sequence = std::max(given, renumber ? entries.value_or(0) : std::max<qint64>(0, highest));
            const QByteArray setSequence = QByteArray("INSERT INTO sqlite_sequence (name, seq) VALUES ('entries', ")
                                               .append(QByteArray::number(sequence))
                                               .append(")");
            // Inserting the entries has already made SQLite write a row here, and the table has no
            // unique key, so a plain INSERT would leave two.
            ok = ok && to.run("DELETE FROM sqlite_sequence WHERE name = 'entries'") && to.run(setSequence.constData())
                && to.run("COMMIT");
            if (!ok && !asked)
                why = failureIn(to);
        }
        if (asked || !why.isEmpty()) {
            LogFile::removeWithJournals(made.path);
            return why;
        }
        // The old file goes only after the new one is committed and both connections are out of
        // scope.
        LogFile::removeWithJournals(copy);
        copy = made.path;
        return {};
    }
    if (!judged.fixUp)
        return {};
    SqliteConnection c(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    sqlite3_progress_handler(c.handle(), 1000, stopStatement, &stop);
    // Unlike the rebuild, this changes the copy itself, so a journal is kept, in memory, for the
    // ROLLBACK below.
    bool ok = c.run("PRAGMA journal_mode = MEMORY") && c.run("PRAGMA synchronous = OFF") && c.run("BEGIN");
    // Pieces no Tidewell reads are dropped; ours missing are made.
    QStringList drop;
    {
        // The statements are only gathered here and run after this query has ended, since SQLite
        // will not drop a table while a SELECT is still reading.
        Statement q(c.handle(), "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'index')");
        const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
        while (ok && q.next()) {
            const QString type = q.qtext(0), name = q.qtext(1), sql = q.qtext(2);
            bool ours = name == QLatin1String("entries") || name == QLatin1String("sqlite_sequence")
                || name == QLatin1String("entries_count") || name.startsWith(QLatin1String("sqlite_autoindex_"));
            // An index with one of our names but other SQL does not count as ours; it is dropped,
            // then made again below.
            for (const LogSchema::Piece &p : indexes)
                ours = ours || (name == QLatin1String(p.name) && sql == QLatin1String(p.sql));
            // Indexes first: a table dropped takes its own with it.
            if (!ours && type == QLatin1String("index"))
                drop.prepend(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quotedName(name)));
            else if (!ours)
                drop.append(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(name)));
        }
    }
    for (const QString &statement : drop)
        ok = ok && c.run(statement.toUtf8().constData());
    // Must follow the drops: IF NOT EXISTS goes by name alone and would otherwise keep a foreign
    // index under our name.
    for (const LogSchema::Piece &p : LogSchema::indexes())
        ok = ok && c.run(QByteArray(p.sql).replace("CREATE INDEX", "CREATE INDEX IF NOT EXISTS").constData());
    if (ok) {
        LogSchema::keepCounterWhole(c.handle());
        const qint64 rows = c.value("SELECT count(*) FROM entries");
        if (LogSchema::countedEntries(c.handle()) != rows)
            LogSchema::withoutCounting(c.handle(), [rows](std::optional<qint64>) { return std::optional<qint64>(rows); });
        // The counter is read again, so the commit happens only if it equals the rows actually
        // counted.
        ok = rows >= 0 && LogSchema::countedEntries(c.handle()) == rows;
    }
    // A usable number stays, even above the highest id. One that is not an integer, or is beyond
    // 2^62, falls back to the highest id: 40 if that is the last entry's, 0 in an empty log.
    const QByteArray sequence = QByteArray("UPDATE sqlite_sequence SET seq = (SELECT coalesce(max(id), 0) FROM entries) "
                                           "WHERE name = 'entries' AND (typeof(seq) != 'integer' OR seq > ")
                                    .append(QByteArray::number(kHighestKeptId))
                                    .append(")");
    ok = ok && c.run(sequence.constData());
    ok = ok && c.run("COMMIT");
    if (!ok) {
        // The message is taken before ROLLBACK, which would replace the connection's last error.
        const QString why = asked ? QString() : failureIn(c);
        c.run("ROLLBACK");
        return why;
    }
    return {};
}

QString rebuildIndexes(const QString &copy, const std::atomic<bool> &asked)
{
    Stopper stop{asked};
    SqliteConnection c(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    sqlite3_progress_handler(c.handle(), 1000, stopStatement, &stop);
    // REINDEX makes each index of the table again from its rows. The negative cache size is in
    // KiB, so 64 MiB.
    const bool ok = c.run("PRAGMA journal_mode = MEMORY") && c.run("PRAGMA synchronous = OFF")
        && c.run("PRAGMA cache_size = -65536") && c.run("REINDEX entries");
    return ok || asked ? QString() : QStringLiteral("its indexes could not be made again (%1)").arg(c.error());
}

} // namespace tw
