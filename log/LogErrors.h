// What SQLite's result codes mean to the user: the one place the log's
// failures are worded, and the line naming the log file under each.
#pragma once

#include "log/LogTypes.h"

#include <QDir>
#include <QSqlError>
#include <QString>

struct sqlite3;

namespace tw {

inline const QString kReadFailed = QStringLiteral("The test log could not be read.");

// SQLite's primary result code of an error as Qt's driver reports it.
int primaryCode(const QSqlError &error);
// The file is not a database, or SQLite found it damaged.
bool isDamage(const QSqlError &error);
// A failure of SQLite's own interface, in the form Qt's driver gives it.
QSqlError sqliteError(sqlite3 *db, int code);

// "…\n\nLog file: <path>", under every message about the log.
QString logFileLine(const QString &path);
LogStatus errorAbout(const QString &path, const QString &text);

// `failedAction` and why, for a failure of SQLite on the log at `path`.
LogStatus describeFailure(const QString &path, const QString &failedAction, const QSqlError &error,
                          int busyTimeoutMs);

// Why a copy of a database failed (SQLite's primary code and its text).
QString copyFailure(int code, const QString &text);

// A text as a sentence: one full stop at its end, never two.
inline QString sentence(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!'))
        ? text
        : text + QLatin1Char('.');
}

// A path as the user's system writes it.
inline QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace tw
