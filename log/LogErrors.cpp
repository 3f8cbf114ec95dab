// SQLite's result codes worded for the user, and the line naming the file.
#include "log/LogErrors.h"

#include "log/SqliteConnection.h"

#include <QDir>

#include <sqlite3.h>

#include <limits>

namespace tw {

namespace {

// SQLite fails an insert as if the disk were full when the entries'
// numbers have reached the last there is (AUTOINCREMENT).
bool outOfNumbers(const QString &path)
{
    // Both numbers count: AUTOINCREMENT goes on from the larger of the last number it recorded and
    // the highest id present, so a deleted last entry still uses its number up. Each coalesce
    // turns a missing row or an empty table into 0, because SQLite's max() of several arguments is
    // NULL as soon as one of them is.
    SqliteConnection log(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, 0);
    return log.value("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'entries'), 0), "
                     "coalesce((SELECT max(id) FROM entries), 0))")
        == std::numeric_limits<qint64>::max();
}

} // namespace

int primaryCode(const QSqlError &error)
{
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR. An error without a numeric code gives 0.
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isDamage(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

QSqlError sqliteError(sqlite3 *db, int code)
{
    // sqlite3_errmsg tells of the latest call on this connection, so call this before anything
    // else is done with `db`. Without a connection the general text for `code` has to do.
    const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    // The code goes in as decimal text, which primaryCode() parses back.
    return QSqlError(text, text, QSqlError::StatementError, QString::number(code));
}

QString logFileLine(const QString &path)
{
    return QStringLiteral("\n\nLog file: %1").arg(QDir::toNativeSeparators(path));
}

LogStatus errorAbout(const QString &path, const QString &text)
{
    return {text + logFileLine(path), {}};
}

LogStatus describeFailure(const QString &path, const QString &failedAction, const QSqlError &error,
                          int busyTimeoutMs)
{
    const QString text = error.databaseText().trimmed().isEmpty()
        ? error.driverText().trimmed()
        : error.databaseText().trimmed();
    QString reason;
    switch (primaryCode(error)) {
    case SQLITE_FULL:
        // Only a full error opens the log a second time, to tell used-up numbers from a full disk.
        reason = outOfNumbers(path)
            ? QStringLiteral("The log has no number left for a new entry: its entries were numbered up to "
                             "the highest number there is, which Tidewell never does, so another program "
                             "changed it. Back the log up (Log > Back up\u2026) and restore it from that "
                             "backup (Log > Restore from backup\u2026): every entry comes back, numbered "
                             "afresh, and the log takes new entries again.")
            : QStringLiteral("There is not enough free space on the disk.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // Dividing by 1000.0 keeps fractions: 2500 ms reads as 2.5 seconds, not 2.
        reason = QStringLiteral("Another Tidewell window kept the log busy for more than %1 "
                                "seconds. Please try again.")
                     .arg(busyTimeoutMs / 1000.0);
        break;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        reason = QStringLiteral("The log file or its folder cannot be written (%1).").arg(text);
        break;
    case SQLITE_IOERR:
        reason = QStringLiteral("The disk reported an error while writing; it may be full "
                                "or failing (%1).")
                     .arg(text);
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        reason = QStringLiteral("The log file is damaged (%1). It will be set aside the next "
                                "time the log is opened.")
                     .arg(text);
        break;
    default:
        reason = text;
        break;
    }
    // The message reads action, blank line, reason, and then the blank line and path that
    // logFileLine() brings.
    return errorAbout(path, failedAction + QStringLiteral("\n\n") + reason);
}

QString copyFailure(int code, const QString &text)
{
    // `code` is not masked here, so an extended one such as 778 would miss its case and come back
    // as the bare text.
    switch (code) {
    case SQLITE_FULL:
        return QStringLiteral("There is not enough free space on the disk.");
    case SQLITE_IOERR:
        return QStringLiteral("The disk reported an error while writing; it may be full or "
                              "failing (%1).")
            .arg(text);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("The log file is damaged (%1).").arg(text);
    default:
        return text;
    }
}

} // namespace tw
