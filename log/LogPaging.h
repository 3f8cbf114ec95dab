// The reads of the list's orders, on any connection to the log: the log's
// own (TestLog) or a snapshot's (LogSnapshot). A page after a cursor seeks
// the order's index; rows are stepped through SQLite's own interface, the
// texts taken as Qt's driver would give them. Each call answers SQLite's
// result code; the caller words a failure.
#pragma once

#include "log/LogTypes.h"

#include <QByteArray>
#include <QVariantList>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

struct LogSpan;

namespace paging {

// The index expression an order sorts on, and its ORDER BY.
QString sortKey(LogColumn column);
QString orderBy(const LogSort &sort);
// The columns a page row is read from: the entry (its comment cut to
// `previewChars` if that is not negative), the comment's whole length, and
// the sort key a page ends on.
QString rowColumns(const LogSort &sort, int previewChars);

// Up to `limit` entries after `after` in `sort`, within `span` if given,
// the first `skip` of them passed over.
int page(sqlite3 *db, const LogSort &sort, const std::optional<LogCursor> &after, int limit,
         int previewChars, const LogSpan *within, LogPage &out, qint64 skip = 0);
// `sql` (selecting rowColumns, for limit + 1 rows) run with `binds`, as a page.
int pageOf(sqlite3 *db, const QString &sql, const QVariantList &binds, int limit, int previewChars,
           LogPage &out);
int countWithin(sqlite3 *db, const LogSpan &span, qint64 &out);
// When the oldest and the newest test were (both invalid: no entries).
int testedBetween(sqlite3 *db, std::pair<QDateTime, QDateTime> &out);

// A sort key as Qt's driver gives a value, for a cursor.
QVariant keyOf(sqlite3_stmt *statement, int column);
// A cell's text as Qt's driver reads it: TEXT through SQLite's UTF-16.
QString textOf(sqlite3_stmt *statement, int column);
// The same as UTF-8, as toUtf8() of that text gives it; the view holds
// until the next step (or in `spare`).
std::string_view utf8Of(sqlite3_stmt *statement, int column, std::string &spare);
// A stored time in milliseconds since the epoch (parseStoredTime's reading).
qint64 testedAtMs(sqlite3_stmt *statement, int column);
// The same; nullopt for a cell that is no time.
std::optional<qint64> testedAtMsIfAny(sqlite3_stmt *statement, int column);

} // namespace paging
} // namespace tw
