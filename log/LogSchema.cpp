// The log's tables, indexes, version and counter, and the look that judges a file.
#include "log/LogSchema.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstring>

namespace tw {

namespace {

// The four readings' columns stand in the order of their fields
// (core/Readings.h), and every statement lists them in that order, so a
// row's columns are read into the fields and bound from them in turn.
const char *const kCreateSchema[] = {
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " tested_at TEXT NOT NULL,"          // UTC, ISO 8601
    " ph TEXT NOT NULL, temp TEXT NOT NULL,"
    " calcium TEXT NOT NULL, alkalinity TEXT NOT NULL,"   // as typed
    " ph_value REAL NOT NULL, temp_value REAL NOT NULL,"
    " calcium_value REAL NOT NULL, alkalinity_value REAL NOT NULL,"   // for sorting
    " comment TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX entries_by_time ON entries(tested_at)",
    "CREATE INDEX entries_by_ph ON entries(ph_value)",
    "CREATE INDEX entries_by_temp ON entries(temp_value)",
    "CREATE INDEX entries_by_calcium ON entries(calcium_value)",
    "CREATE INDEX entries_by_alkalinity ON entries(alkalinity_value)",
    "CREATE INDEX entries_by_comment ON entries(comment COLLATE NOCASE)",
    "PRAGMA user_version = 1",
};
// The indexes of the orders other than by time, as kCreateSchema makes them.
const char *const kSortIndexes[][2] = {
    {"entries_by_ph", "CREATE INDEX IF NOT EXISTS entries_by_ph ON entries(ph_value)"},
    {"entries_by_temp", "CREATE INDEX IF NOT EXISTS entries_by_temp ON entries(temp_value)"},
    {"entries_by_calcium", "CREATE INDEX IF NOT EXISTS entries_by_calcium ON entries(calcium_value)"},
    {"entries_by_alkalinity",
     "CREATE INDEX IF NOT EXISTS entries_by_alkalinity ON entries(alkalinity_value)"},
    {"entries_by_comment",
     "CREATE INDEX IF NOT EXISTS entries_by_comment ON entries(comment COLLATE NOCASE)"},
};

// The counter's pieces, as sqlite_master holds them (the text is compared,
// so an edited piece is made again). An INSERT that replaces a row (OR
// REPLACE) deletes it first, firing the delete trigger only for a writer
// with recursive_triggers on; one told to ignore a conflict (OR IGNORE)
// fires the insert's BEFORE trigger alone. So the BEFORE trigger only names
// the row in the way (`replacing`); the delete trigger counts every delete
// it sees and clears the name; the insert trigger counts the insert, less
// the row still named, which went uncounted. A plain INSERT that conflicts
// is undone whole, triggers and all.
struct CounterPiece {
    const char *name;
    const char *sql;
};
const CounterPiece kCounterTable{
    "entries_count",
    "CREATE TABLE entries_count (one INTEGER PRIMARY KEY CHECK (one = 1), n INTEGER NOT NULL, "
    "replacing INTEGER)"};
const CounterPiece kCounterTriggers[] = {
    {"entries_counted_in",
     "CREATE TRIGGER entries_counted_in AFTER INSERT ON entries "
     "BEGIN UPDATE entries_count SET n = n + 1 - (replacing IS NEW.id), replacing = NULL; END"},
    {"entries_counted_out",
     "CREATE TRIGGER entries_counted_out AFTER DELETE ON entries "
     "BEGIN UPDATE entries_count SET n = n - 1, replacing = NULL; END"},
    {"entries_counted_replaced",
     "CREATE TRIGGER entries_counted_replaced BEFORE INSERT ON entries "
     "WHEN EXISTS (SELECT 1 FROM entries WHERE id = NEW.id) "
     "BEGIN UPDATE entries_count SET replacing = NEW.id; END"},
};

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row, or nullopt (no row, an error, NULL).
std::optional<sqlite3_int64> valueOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    std::optional<sqlite3_int64> out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
        && sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return out;
}

bool stopCounting(sqlite3 *db);
// After stopCounting only: the table made afresh with `entries` and the
// triggers made again; if any of it cannot be, none of it stays.
void startCounting(sqlite3 *db, qint64 entries);

bool counterPiecesWhole(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE name IN "
                               "('entries_count', 'entries_counted_in', 'entries_counted_out', "
                               "'entries_counted_replaced')",
                           -1, &st, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    int matching = 0, seen = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++seen;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        if (!name || !sql)
            continue;
        for (const CounterPiece &piece : kCounterTriggers)
            matching += std::strcmp(name, piece.name) == 0 && std::strcmp(sql, piece.sql) == 0;
        matching += std::strcmp(name, kCounterTable.name) == 0
            && std::strcmp(sql, kCounterTable.sql) == 0;
    }
    sqlite3_finalize(st);
    return seen == 4 && matching == 4;
}

const QStringList kRequiredColumns{"id", "tested_at", "ph", "temp", "calcium", "alkalinity",
                                   "ph_value", "temp_value", "calcium_value",
                                   "alkalinity_value", "comment"};

} // namespace

LogSchema::Inspection LogSchema::inspect(const QSqlDatabase &db, bool fullCheck)
{
    Inspection result;
    auto damaged = [&](const QString &why) {
        result.verdict = Verdict::Damaged;
        result.why = why;
        return result;
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto unreadable = [&] {
        const QSqlError error = q.lastError();
        const int code = primaryCode(error);
        q.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return damaged(QStringLiteral("it is not a Tidewell log or it is damaged (%1)")
                               .arg(error.databaseText()));
        result.readError = error;
        return result;
    };
    // The values of every row of a statement; a failed step is no end of rows.
    auto column = [&](const QString &sql, int index, QStringList &values) {
        if (!q.exec(sql))
            return false;
        while (q.next())
            values << q.value(index).toString();
        const bool ok = !q.lastError().isValid();
        if (ok)
            q.finish();
        return ok;
    };

    // One snapshot for every look, or another Tidewell making the file in
    // place at this moment could show its tables here but not yet its version.
    if (!q.exec(QStringLiteral("BEGIN")))
        return unreadable();
    QStringList version, tables, columns, indexes, check;
    if (!column(QStringLiteral("PRAGMA user_version"), 0, version)
        || !column(QStringLiteral("SELECT name, type FROM sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite_%'"),
                   0, tables)
        || !column(QStringLiteral("PRAGMA table_info(entries)"), 1, columns)
        || !column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                  "tbl_name = 'entries'"),
                   0, indexes)
        || (fullCheck && !column(QStringLiteral("PRAGMA quick_check"), 0, check)))
        return unreadable();
    result.counterWhole = countedEntries(handleOf(db)).has_value();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));

    const int v = version.value(0).toInt();
    result.hasCommentIndex = indexes.contains(QStringLiteral("entries_by_comment"));
    if (fullCheck && check != QStringList{QStringLiteral("ok")})
        return damaged(QStringLiteral("it failed its consistency check (%1)")
                           .arg(check.join(QStringLiteral("; ")).left(300)));
    if (v < 0)
        return damaged(QStringLiteral("its version number (%1) is not one Tidewell writes").arg(v));
    if (v == 0) {
        if (!tables.isEmpty())
            return damaged(QStringLiteral("it is a database of another program"));
        result.verdict = Verdict::Empty;
        return result;
    }
    if (columns.isEmpty())
        return damaged(QStringLiteral("it is a database of another program"));
    for (const QString &c : kRequiredColumns)
        if (!columns.contains(c))
            return damaged(QStringLiteral("its table of entries is missing or incomplete"));
    result.verdict = v > kVersion ? Verdict::Newer : Verdict::Sound;
    return result;
}

bool LogSchema::createSchema(QSqlQuery &q)
{
    for (const char *statement : kCreateSchema)
        if (!q.exec(QString::fromLatin1(statement)))
            return false;
    startCounting(handleOf(q.driver()), 0);
    return true;
}

bool LogSchema::createSchema(sqlite3 *db, const std::function<std::optional<qint64>()> &fill)
{
    if (!run(db, kCreateSchema[0]))
        return false;
    const std::optional<qint64> entries = fill();
    if (!entries)
        return false;
    for (size_t i = 1; i < std::size(kCreateSchema); ++i)
        if (!run(db, kCreateSchema[i]))
            return false;
    startCounting(db, *entries);
    return countedEntries(db) == entries;
}

const LogSchema::Piece &LogSchema::entriesTable()
{
    static const Piece table{"table", "entries", kCreateSchema[0]};
    return table;
}

std::vector<LogSchema::Piece> LogSchema::indexes()
{
    static const char *const names[] = {"entries_by_time", "entries_by_ph", "entries_by_temp",
                                        "entries_by_calcium", "entries_by_alkalinity", "entries_by_comment"};
    std::vector<Piece> out;
    for (size_t i = 0; i < std::size(names); ++i)
        out.push_back({"index", names[i], kCreateSchema[i + 1]});
    return out;
}

std::vector<LogSchema::Piece> LogSchema::counterPieces()
{
    std::vector<Piece> out{{"table", kCounterTable.name, kCounterTable.sql}};
    for (const CounterPiece &p : kCounterTriggers)
        out.push_back({"trigger", p.name, p.sql});
    return out;
}

const QStringList &LogSchema::entryColumns()
{
    return kRequiredColumns;
}

bool LogSchema::addMissingIndexes(QSqlQuery &q)
{
    // Sorting by comment at any size.
    return q.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS entries_by_comment ON entries(comment COLLATE NOCASE)"));
}

bool LogSchema::dropSortIndexes(sqlite3 *db)
{
    bool ok = db != nullptr;
    for (const auto &index : kSortIndexes)
        ok = ok && run(db, QByteArray("DROP INDEX IF EXISTS main.").append(index[0]).constData());
    return ok;
}

bool LogSchema::createSortIndexes(sqlite3 *db)
{
    bool ok = db != nullptr;
    for (const auto &index : kSortIndexes)
        ok = ok && run(db, index[1]);
    return ok;
}

std::optional<qint64> LogSchema::countedEntries(sqlite3 *db)
{
    if (!db || !counterPiecesWhole(db))
        return std::nullopt;
    // The table's CHECK allows one row at most; none, or a count that is
    // no count, is damage.
    const std::optional<sqlite3_int64> n =
        valueOf(db, "SELECT CASE WHEN typeof(n) = 'integer' AND n >= 0 THEN n END "
                    "FROM entries_count WHERE one = 1");
    return n ? std::optional<qint64>(*n) : std::nullopt;
}

void LogSchema::keepCounterWhole(sqlite3 *db)
{
    if (!db || countedEntries(db))
        return;
    if (!stopCounting(db))
        return;
    const std::optional<sqlite3_int64> n = valueOf(db, "SELECT count(*) FROM entries");
    if (n)
        startCounting(db, *n);
}

bool LogSchema::withoutCounting(sqlite3 *db,
                              const std::function<std::optional<qint64>(std::optional<qint64>)> &change)
{
    const std::optional<qint64> before = countedEntries(db);
    // A trigger that could not be dropped still counts; a counter left with
    // a piece missing is read as none, and made again by the next write.
    const bool counting = before && stopCounting(db);
    const std::optional<qint64> after = change(before);
    if (counting && after)
        startCounting(db, *after);
    return after.has_value();
}

namespace {

bool stopCounting(sqlite3 *db)
{
    if (!db)
        return false;
    bool ok = true;
    for (const CounterPiece &piece : kCounterTriggers)
        ok = run(db, QByteArray("DROP TRIGGER IF EXISTS ").append(piece.name).constData()) && ok;
    return ok;
}

void startCounting(sqlite3 *db, qint64 entries)
{
    if (!db || !run(db, "SAVEPOINT counter"))
        return;
    bool ok = run(db, "DROP TABLE IF EXISTS entries_count") && run(db, kCounterTable.sql)
        && run(db, QByteArray("INSERT INTO entries_count VALUES (1, ")
                           .append(QByteArray::number(entries))
                           .append(", NULL)")
                           .constData());
    for (const CounterPiece &piece : kCounterTriggers)
        ok = ok && run(db, piece.sql);
    // Not made: no piece of it stays, and the log reads count(*) instead.
    if (!ok)
        run(db, "ROLLBACK TO counter");
    run(db, "RELEASE counter");
}

} // namespace

} // namespace tw
