// TestLog's reads: one entry, the count and the newest id, pages of the
// list in any order (after a cursor, or from an offset), an entry's place
// in the order, the days the log spans, and the mark a window follows the
// log by. Each read is a statement or two
// on the log's connection; none waits for a writer.
#include "log/TestLog.h"

#include "log/LogErrors.h"
#include "log/LogPaging.h"
#include "log/LogPositions.h"
#include "log/LogSnapshot.h"
#include "log/SqliteConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <climits>

namespace tw {

using paging::orderBy;
using paging::rowColumns;
using paging::sortKey;

namespace {

const char *const kEntryColumns = "id, tested_at, ph, temp, calcium, alkalinity, comment";

LogEntry readEntry(const QSqlQuery &q)
{
    LogEntry e;
    e.id = q.value(0).toLongLong();
    e.testedAt = parseStoredTime(q.value(1).toString());
    for (int i = 0; i < 4; ++i)
        e.readings.*kReadingFields<QString>[i] = q.value(2 + i).toString();
    e.comment = q.value(6).toString();
    return e;
}

} // namespace

LogResult<qint64> TestLog::count()
{
    const LogResult<LogTally> tallied = tally();
    LogResult<qint64> out(tallied);
    out.value = tallied.value.count;
    return out;
}

LogResult<LogTally> TestLog::tally()
{
    LogResult<LogTally> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;   // no file yet: an empty log
    // One snapshot for the count and the newest id. The count is the
    // counter's; a log no Tidewell has counted yet is counted here.
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("BEGIN")))
        return failed(kReadFailed, q.lastError());
    // Apart, each is answered from the b-trees' shape (together they would
    // visit every row).
    const bool read = q.exec(QStringLiteral("SELECT %1, (SELECT coalesce(max(id), 0) FROM entries)")
                                 .arg(entryCountExpression()))
        && q.next();
    const QSqlError error = read ? QSqlError() : q.lastError();
    if (read)
        out.value = {q.value(0).toLongLong(), q.value(1).toLongLong()};
    q.finish();
    QSqlQuery(db()).exec(QStringLiteral("COMMIT"));
    if (!read)
        return failed(kReadFailed, error);
    return out;
}

QString TestLog::entryCountExpression() const
{
    if (const std::optional<qint64> counted = LogSchema::countedEntries(handleOf(db())))
        return QString::number(*counted);
    return QStringLiteral("(SELECT count(*) FROM entries)");
}

LogResult<LogEntry> TestLog::entry(qint64 id)
{
    LogResult<LogEntry> out = ensureOpen(Need::Read, false);
    if (!out.ok())
        return out;
    if (m_connection != Connection::None) {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT %1 FROM entries WHERE id = ?")
                      .arg(QLatin1String(kEntryColumns)));
        q.addBindValue(id);
        if (!q.exec())
            return failed(kReadFailed, q.lastError());
        if (q.next()) {
            out.value = readEntry(q);
            return out;
        }
        if (q.lastError().isValid())
            return failed(kReadFailed, q.lastError());
    }
    return errorAbout(filePath(), kReadFailed + QStringLiteral("\n\nThe entry is no longer in the log."));
}

LogResult<std::optional<LogEntry>> TestLog::entryNow(qint64 id, const QString &failedAction)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT %1 FROM entries WHERE id = ?").arg(QLatin1String(kEntryColumns)));
    q.addBindValue(id);
    if (!q.exec())
        return failed(failedAction, q.lastError());
    LogResult<std::optional<LogEntry>> out;
    if (q.next())
        out.value = readEntry(q);
    else if (q.lastError().isValid())
        return failed(failedAction, q.lastError());
    return out;
}

LogResult<TestLog::ChangeMark> TestLog::changeMark()
{
    // Another Tidewell may have set the file aside: the next read opens the
    // file that is at the path now.
    const std::optional<LogFile::Identity> file = m_file.identity();
    if (m_connection != Connection::None && file != m_fileId)
        closeConnection();
    LogResult<ChangeMark> out = ensureOpen(Need::Read, false);
    out.value.file = file;
    if (!out.ok() || m_connection == Connection::None)
        return out;
    // Answered from the write-ahead log's index in shared memory: no page
    // of the file is read, whatever its size.
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return failed(kReadFailed, q.lastError());
    out.value.connection = m_connectionSerial;
    out.value.dataVersion = q.value(0).toLongLong();
    return out;
}

LogResult<QList<LogEntry>> TestLog::entries(const LogSort &sort)
{
    LogResult<QList<LogEntry>> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    LogPage all;
    if (const int rc = paging::pageOf(handleOf(db()), QStringLiteral("SELECT %1 FROM entries").arg(rowColumns(sort, -1)) + orderBy(sort), {}, INT_MAX, -1, all);
        rc != SQLITE_OK) {
        // Read before failed() closes the connection: no handle to it may outlive that.
        const QSqlError error = sqliteError(handleOf(db()), rc);
        return failed(kReadFailed, error);
    }
    out.value = std::move(all.entries);
    return out;
}

LogResult<LogPage> TestLog::page(const LogSort &sort, const std::optional<LogCursor> &after,
                                 int limit, int previewChars)
{
    return pageOf(sort, after, limit, previewChars, nullptr);
}

LogResult<LogPage> TestLog::pageWithin(const LogSpan &span, const LogSort &sort,
                                       const std::optional<LogCursor> &after, int limit)
{
    return pageOf(sort, after, limit, -1, &span);
}

LogResult<LogPage> TestLog::pageOf(const LogSort &sort, const std::optional<LogCursor> &after,
                                   int limit, int previewChars, const LogSpan *within)
{
    LogResult<LogPage> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    sqlite3 *handle = handleOf(db());
    if (const int rc = paging::page(handle, sort, after, limit, previewChars, within, out.value); rc != SQLITE_OK)
        return failed(kReadFailed, sqliteError(handle, rc));
    return out;
}

LogResult<qint64> TestLog::countWithin(const LogSpan &span)
{
    LogResult<qint64> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    sqlite3 *handle = handleOf(db());
    if (const int rc = paging::countWithin(handle, span, out.value); rc != SQLITE_OK)
        return failed(kReadFailed, sqliteError(handle, rc));
    return out;
}

LogResult<std::pair<QDateTime, QDateTime>> TestLog::testedBetween()
{
    LogResult<std::pair<QDateTime, QDateTime>> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    sqlite3 *handle = handleOf(db());
    if (const int rc = paging::testedBetween(handle, out.value); rc != SQLITE_OK)
        return failed(kReadFailed, sqliteError(handle, rc));
    return out;
}

LogResult<LogPage> TestLog::rows(const LogSort &sort, qint64 offset, int limit, int previewChars)
{
    LogResult<LogPage> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    sqlite3 *handle = handleOf(db());
    const LogPositions::State now = LogPositions::stateOf(handle);
    if (const std::optional<LogPositions::Seek> near = m_positions->seek(now, sort, offset)) {
        const int rc = paging::page(handle, sort, near->after, limit, previewChars, nullptr, out.value, near->skip);
        if (rc != SQLITE_OK)
            return failed(kReadFailed, sqliteError(handle, rc));
        return out;
    }
    if (!m_positions->knows(now, sort)) {
        // Learnt off this thread from a moment the log's connection sees
        // too: nothing committed between the two looks.
        if (auto moment = snapshot(); moment.ok() && moment.value && LogPositions::stateOf(handle) == now)
            m_positions->learn(sort, std::move(moment.value), now);
    }
    // The index of the order is walked without reading the rows skipped.
    const QString sql = QStringLiteral("SELECT %1 FROM entries").arg(rowColumns(sort, previewChars))
        + orderBy(sort) + QStringLiteral(" LIMIT ? OFFSET ?");
    if (const int rc = paging::pageOf(handle, sql, {limit + 1, offset}, limit, previewChars, out.value);
        rc != SQLITE_OK)
        return failed(kReadFailed, sqliteError(handle, rc));
    return out;
}

LogResult<qint64> TestLog::position(const LogSort &sort, qint64 id)
{
    LogResult<qint64> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    const QString key = sortKey(sort.column);
    const QString column = key.section(QLatin1Char(' '), 0, 0);
    QSqlQuery q(db());
    // Counted as two ranges of the order's index, the key's equals by id
    // and the keys before it: (key, id) < (?, ?) would walk the whole index
    // for a key with a collation.
    q.prepare(QStringLiteral("SELECT coalesce((SELECT (SELECT count(*) FROM entries WHERE %1 = e.%3 "
                             "AND id %2 e.id) + (SELECT count(*) FROM entries WHERE %1 %2 e.%3) FROM "
                             "entries AS e WHERE e.id = ?), 0)")
                  .arg(key, sort.order == Qt::AscendingOrder ? QStringLiteral("<")
                                                             : QStringLiteral(">"),
                       column));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return failed(kReadFailed, q.lastError());
    out.value = q.value(0).toLongLong();
    return out;
}

QDateTime parseStoredTime(const QString &text)
{
    // Every entry read goes through here: its own form is read without a
    // general parser.
    if (text.size() == 20) {
        char bytes[20];
        bool ascii = true;
        for (int i = 0; i < 20; ++i) {
            ascii = ascii && text[i].unicode() < 0x80;
            bytes[i] = char(text[i].unicode());
        }
        if (ascii) {
            if (const std::optional<StoredTime> t = StoredTime::parse({bytes, 20}))
                return QDateTime::fromSecsSinceEpoch(t->seconds(), Qt::UTC);
        }
    }
    const QDateTime other = QDateTime::fromString(text, Qt::ISODate).toUTC();
    return StoredTime::fromSeconds(other.toSecsSinceEpoch()) ? other : QDateTime();
}

} // namespace tw
