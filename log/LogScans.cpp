// The whole log read in one pass, for the trend charts and the CSV export:
// a million entries are read in well under a second because the rows are
// stepped through SQLite's own interface, with no QVariant, QString, date or
// entry built per row — the charts get the reading values alone, the export
// the texts as the UTF-8 SQLite keeps.
#include "log/TestLog.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace tw {

namespace {

// Stored times are ISO 8601 in UTC to the second; SQLite reads them (and
// gives NULL for one it cannot read: that entry has no place on a chart).
const char *const kScan = "SELECT id, unixepoch(tested_at), ph_value, temp_value, calcium_value, "
                          "alkalinity_value FROM entries";
const char *const kWithin = " WHERE tested_at >= ?1 AND tested_at < ?2";

} // namespace

LogStatus TestLog::scanReadingValues(const std::function<bool(const ReadingValues &)> &visit,
                                     const LogSpan *within)
{
    const QByteArray sql = QByteArray(kScan) + (within ? kWithin : "");
    const QByteArray from = within ? storedBoundText(within->from).toLatin1() : QByteArray();
    const QByteArray to = within ? storedBoundText(within->to).toLatin1() : QByteArray();
    LogStatus status = ensureOpen(Need::Read, false);
    if (!status.ok() || m_connection == Connection::None)
        return status;
    ReadingValues row;
    if (sqlite3 *handle = handleOf(db())) {
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr);
        if (rc == SQLITE_OK && within) {
            rc = sqlite3_bind_text(statement, 1, from.constData(), int(from.size()), SQLITE_STATIC);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_text(statement, 2, to.constData(), int(to.size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            return failed(kReadFailed, sqliteError(handle, rc));
        }
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 1) == SQLITE_NULL)
                continue;
            row.id = sqlite3_column_int64(statement, 0);
            row.testedAtMs = sqlite3_column_int64(statement, 1) * 1000;
            for (int i = 0; i < 4; ++i)
                row.readings.*kReadingFields<double>[i] = sqlite3_column_double(statement, 2 + i);
            if (!visit(row))
                break;
        }
        // A step that failed is not the end of the rows.
        const bool broken = rc != SQLITE_ROW && rc != SQLITE_DONE;
        const QSqlError error = broken ? sqliteError(handle, rc) : QSqlError();
        sqlite3_finalize(statement);
        return broken ? failed(kReadFailed, error) : status;
    }

    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(sql));
    if (within) {
        q.addBindValue(QString::fromLatin1(from));
        q.addBindValue(QString::fromLatin1(to));
    }
    if (!q.exec())
        return failed(kReadFailed, q.lastError());
    while (q.next()) {
        if (q.value(1).isNull())
            continue;
        row.id = q.value(0).toLongLong();
        row.testedAtMs = q.value(1).toLongLong() * 1000;
        for (int i = 0; i < 4; ++i)
            row.readings.*kReadingFields<double>[i] = q.value(2 + i).toDouble();
        if (!visit(row)) {
            q.finish();
            return status;
        }
    }
    if (q.lastError().isValid())
        return failed(kReadFailed, q.lastError());
    q.finish();
    return status;
}

namespace {

// Oldest first, as the list orders by time: the time index gives the order.
const char *const kScanAll = "SELECT id, tested_at, ph, temp, calcium, alkalinity, comment "
                             "FROM entries ORDER BY tested_at, id";


bool isAscii(const char *text, int size)
{
    unsigned char bits = 0;
    for (int i = 0; i < size; ++i)
        bits |= static_cast<unsigned char>(text[i]);
    return bits < 0x80;
}

// A cell: its type as stored (asked first: reading it as text changes what
// SQLite says it is) and its bytes.
struct Cell {
    int type = SQLITE_NULL;
    const char *bytes = nullptr;
    int size = 0;
};

Cell cellOf(sqlite3_stmt *statement, int column)
{
    Cell cell;
    cell.type = sqlite3_column_type(statement, column);
    cell.bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    cell.size = sqlite3_column_bytes(statement, column);
    return cell;
}

// The cell as Qt's driver reads it for the other calls: text through
// SQLite's UTF-16, a blob as UTF-8 bytes. (A TEXT column holds nothing else.)
QString asQString(sqlite3_stmt *statement, int column, const Cell &cell)
{
    switch (cell.type) {
    case SQLITE_TEXT:
        return QString(static_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                       sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
    case SQLITE_BLOB:
        return QString::fromUtf8(cell.bytes, cell.size);
    default:
        return {};
    }
}

// Plain ASCII, nearly every cell, straight from SQLite (it reads the same
// as text or blob); anything else by way of a QString, so that every byte is
// what toUtf8() of the entry's text gives (an odd stored sequence comes out
// as Qt would write it).
std::string_view textOf(sqlite3_stmt *statement, int column, std::string &spare)
{
    const Cell cell = cellOf(statement, column);
    if (isAscii(cell.bytes, cell.size))
        return {cell.bytes, std::size_t(cell.size)};
    const QByteArray utf8 = asQString(statement, column, cell).toUtf8();
    spare.assign(utf8.constData(), std::size_t(utf8.size()));
    return spare;
}

// The stored form read as StoredTime reads it; any other by parseStoredTime,
// as entry() reads it.
qint64 testedAtMs(sqlite3_stmt *statement, int column)
{
    const Cell cell = cellOf(statement, column);
    if (const std::optional<StoredTime> t = StoredTime::parse({cell.bytes, std::size_t(cell.size)}))
        return t->seconds() * 1000;
    return parseStoredTime(asQString(statement, column, cell)).toMSecsSinceEpoch();
}

} // namespace

LogStatus TestLog::scanEntries(const std::function<bool(const StoredEntry &)> &visit)
{
    LogStatus status = ensureOpen(Need::Read, false);
    if (!status.ok() || m_connection == Connection::None)
        return status;

    // The file opened as the log's connection opens it (an immutable URI
    // where the folder cannot be written), but never for writing.
    const QSqlDatabase logDb = db();
    const bool uri = logDb.connectOptions().contains(QLatin1String("QSQLITE_OPEN_URI"));
    // A connection of the pass's own: the log's connection may be closed
    // while the progress dialog lets events run (a background check that
    // found the file damaged closes it), and must not take this statement
    // along. Used on this thread alone, so without SQLite's lock around
    // every call.
    SqliteConnection own(logDb.databaseName(),
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (uri ? SQLITE_OPEN_URI : 0),
                         m_options.busyTimeoutMs);
    sqlite3_stmt *st = nullptr;
    int rc = own.ok() ? sqlite3_prepare_v2(own.handle(), kScanAll, -1, &st, nullptr) : own.code();
    // Finalized however the pass ends.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(st, sqlite3_finalize);
    if (rc != SQLITE_OK)
        return failed(kReadFailed, sqliteError(own.handle(), rc));

    // One statement reads one moment of the log however long the pass
    // takes: a WAL reader keeps its snapshot until the statement ends, so
    // entries written meanwhile are not half in the file.
    StoredEntry row;
    std::string spare[5];
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.id = sqlite3_column_int64(st, 0);
        row.testedAtMs = testedAtMs(st, 1);
        for (int i = 0; i < 4; ++i)
            row.readings.*kReadingFields<std::string_view>[i] = textOf(st, 2 + i, spare[i]);
        row.comment = textOf(st, 6, spare[4]);
        if (!visit(row))
            return status;
    }
    // A step that failed is not the end of the rows.
    if (rc != SQLITE_DONE)
        return failed(kReadFailed, sqliteError(own.handle(), rc));
    return status;
}

} // namespace tw
