// What makes a file a Tidewell log: its tables and indexes, their version
// (PRAGMA user_version), the look that judges a file sound, damaged, new or
// from a newer Tidewell, and the entry counter kept by triggers.
#pragma once

#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3;

namespace tw {

class LogSchema {
public:
    // The schema version this program writes (PRAGMA user_version).
    static constexpr int kVersion = 1;

    enum class Verdict {
        Empty,     // a new file, or one whose making was cut short
        Sound,
        Newer,     // our tables, written by a newer Tidewell
        Damaged,   // or not a Tidewell log at all
    };
    struct Inspection {
        std::optional<QSqlError> readError;   // could not be read: no verdict
        Verdict verdict = Verdict::Sound;
        QString why;        // for Damaged: what is wrong, for the user
        bool hasCommentIndex = false;
        bool counterWhole = false;   // see countedEntries()
    };

    // Looks at an open connection's file in one snapshot, cheaply (header
    // and schema); with `fullCheck`, SQLite's quick_check too.
    static Inspection inspect(const QSqlDatabase &db, bool fullCheck);

    // The tables and indexes of a new log, on a connection in a write
    // transaction; and the indexes a log made by an earlier Tidewell lacks.
    static bool createSchema(QSqlQuery &q);
    static bool addMissingIndexes(QSqlQuery &q);
    // The same on a connection of SQLite's own, the entries put in by `fill`
    // between the table and its indexes (each index then built once over
    // all of them); `fill` gives their number, or nullopt when it failed.
    static bool createSchema(sqlite3 *db, const std::function<std::optional<qint64>()> &fill);

    // What a log of this Tidewell's holds in sqlite_master, as it holds it,
    // for judging a file: the entries' table, its indexes (one of them an
    // earlier Tidewell may lack), and the counter's table and triggers.
    struct Piece {
        const char *type;
        const char *name;
        const char *sql;
    };
    static const Piece &entriesTable();
    static std::vector<Piece> indexes();
    static std::vector<Piece> counterPieces();
    // The names of the entries' columns, as Tidewell makes them.
    static const QStringList &entryColumns();
    // The indexes of the orders other than by time, inside a write
    // transaction: a bulk insert drops them and makes them again after it,
    // sorting each once, which is several times faster than keeping them up
    // row by row in an order they do not follow.
    static bool dropSortIndexes(sqlite3 *db);
    static bool createSortIndexes(sqlite3 *db);

    // The number of entries, kept in a one-row table by triggers on the
    // entries, so that every writer (an older Tidewell, the sqlite3 tool,
    // with recursive_triggers on or off, with OR REPLACE or OR IGNORE)
    // keeps it exact and reading it costs nothing; the file's version is
    // unchanged, so an older Tidewell still writes the log. nullopt when
    // any piece of it is missing or not as made here: then it says nothing.
    // Inside a read transaction, for one snapshot with what else is read.
    static std::optional<qint64> countedEntries(sqlite3 *db);
    // Inside a write transaction: makes the counter whole if a piece of it
    // is missing or damaged (counting once). It never fails the write: if
    // it cannot be made, its triggers go, so an insert cannot fail on it.
    static void keepCounterWhole(sqlite3 *db);
    // A bulk change of the entries inside a write transaction, made without
    // the counter's triggers (with any trigger SQLite keeps a statement
    // journal for every row, twice the time of a bulk insert, and deletes
    // row by row), the counter set after it. `change` is given the count
    // before it (nullopt: no counter) and returns the count after it, or
    // nullopt when it failed. Never fails the change: if the counter cannot
    // be made again, its triggers are gone and count(*) is read instead.
    static bool withoutCounting(sqlite3 *db,
                                const std::function<std::optional<qint64>(std::optional<qint64>)> &change);
};

} // namespace tw
