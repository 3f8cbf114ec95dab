// The whole log's numbers in one pass, for the trend charts: a million
// entries are read in well under a second because no text, no date and no
// entry is built per row, and the rows are stepped through SQLite's own
// interface on the log's connection rather than one QVariant per value.
#include "log/TestLog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace tw {

namespace {

// Stored times are ISO 8601 in UTC to the second; SQLite reads them (and
// gives NULL for one it cannot read: that entry has no place on a chart).
const char *const kScan = "SELECT id, unixepoch(tested_at), ph_value, temp_value, calcium_value, "
                          "alkalinity_value FROM entries";
const char *const kWithin = " WHERE tested_at >= ?1 AND tested_at < ?2";
const QString kReadFailed = QStringLiteral("The test log could not be read.");

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QSqlError errorOf(sqlite3 *db, int code)
{
    return QSqlError(QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(sqlite3_errmsg(db)),
                     QSqlError::StatementError, QString::number(code));
}

} // namespace

LogStatus TestLog::scanReadingValues(const std::function<bool(const ReadingValues &)> &visit,
                                     const LogSpan *within)
{
    const QByteArray sql = QByteArray(kScan) + (within ? kWithin : "");
    const QByteArray from = within ? within->from.toUTC().toString(Qt::ISODate).toLatin1() : QByteArray();
    const QByteArray to = within ? within->to.toUTC().toString(Qt::ISODate).toLatin1() : QByteArray();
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
            return failed(kReadFailed, errorOf(handle, rc));
        }
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 1) == SQLITE_NULL)
                continue;
            row.id = sqlite3_column_int64(statement, 0);
            row.testedAtMs = sqlite3_column_int64(statement, 1) * 1000;
            row.ph = sqlite3_column_double(statement, 2);
            row.temp = sqlite3_column_double(statement, 3);
            row.calcium = sqlite3_column_double(statement, 4);
            row.alkalinity = sqlite3_column_double(statement, 5);
            if (!visit(row))
                break;
        }
        // A step that failed is not the end of the rows.
        const bool broken = rc != SQLITE_ROW && rc != SQLITE_DONE;
        const QSqlError error = broken ? errorOf(handle, rc) : QSqlError();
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
        row.ph = q.value(2).toDouble();
        row.temp = q.value(3).toDouble();
        row.calcium = q.value(4).toDouble();
        row.alkalinity = q.value(5).toDouble();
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

} // namespace tw
