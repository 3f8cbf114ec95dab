// TestLog's reads: one entry, the count and the newest id, pages of the
// list in any order (after a cursor, or from an offset), an entry's place
// in the order, the days the log spans, and the mark a window follows the
// log by. Each read is a statement or two
// on the log's connection; none waits for a writer.
#include "log/TestLog.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tw {

namespace {

const char *const kEntryColumns = "id, tested_at, ph, temp, calcium, alkalinity, comment";

QString sortKey(LogColumn column)
{
    switch (column) {
    case LogColumn::TestedAt: return QStringLiteral("tested_at");
    case LogColumn::Ph: return QStringLiteral("ph_value");
    case LogColumn::Temp: return QStringLiteral("temp_value");
    case LogColumn::Calcium: return QStringLiteral("calcium_value");
    case LogColumn::Alkalinity: return QStringLiteral("alkalinity_value");
    case LogColumn::Comment: return QStringLiteral("comment COLLATE NOCASE");
    }
    return QStringLiteral("tested_at");
}

QString orderBy(const LogSort &sort)
{
    const QString dir = sort.order == Qt::AscendingOrder ? QStringLiteral("ASC")
                                                         : QStringLiteral("DESC");
    return QStringLiteral(" ORDER BY %1 %2, id %2").arg(sortKey(sort.column), dir);
}

// The columns a list row is read from: the entry (its comment perhaps cut),
// the comment's whole length, and the sort key a page ends on.
QString rowColumns(const LogSort &sort, int previewChars)
{
    const QString comment = previewChars >= 0
        ? QStringLiteral("substr(comment, 1, %1)").arg(previewChars)
        : QStringLiteral("comment");
    return QStringLiteral("id, tested_at, ph, temp, calcium, alkalinity, %1, length(comment), %2")
        .arg(comment, sortKey(sort.column).section(QLatin1Char(' '), 0, 0));
}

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

LogResult<QList<LogEntry>> TestLog::readRows(QSqlQuery &q, int previewChars, QVariantList *keys)
{
    LogResult<QList<LogEntry>> out;
    while (q.next()) {
        LogEntry e = readEntry(q);
        e.commentComplete = previewChars < 0 || q.value(7).toLongLong() <= previewChars;
        out.value.append(e);
        if (keys)
            keys->append(q.value(8));
    }
    // A failed step ends the loop as the last row does.
    if (q.lastError().isValid())
        return failed(kReadFailed, q.lastError());
    // A finished statement holds no snapshot of the file.
    q.finish();
    return out;
}

LogResult<LogPage> TestLog::readPage(QSqlQuery &q, int limit, int previewChars)
{
    QVariantList keys;
    LogResult<QList<LogEntry>> read = readRows(q, previewChars, &keys);
    if (!read.ok())
        return read;
    LogResult<LogPage> out;
    // One row more than asked for tells that the order goes on.
    out.value.atEnd = read.value.size() <= limit;
    if (!out.value.atEnd)
        read.value.removeLast();
    out.value.entries = std::move(read.value);
    if (!out.value.entries.isEmpty()) {
        out.value.first = {keys.value(0), out.value.entries.first().id};
        out.value.last = {keys.value(out.value.entries.size() - 1), out.value.entries.last().id};
    }
    return out;
}

LogResult<QList<LogEntry>> TestLog::entries(const LogSort &sort)
{
    LogResult<QList<LogEntry>> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM entries").arg(rowColumns(sort, -1)) + orderBy(sort)))
        return failed(kReadFailed, q.lastError());
    return readRows(q, -1, nullptr);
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
    // A few days of a long log come from the time index, sorted (a unary +
    // keeps SQLite off the order's own index, which would walk the whole
    // log for them); most of it is read along the order's index, the time
    // index left alone.
    const bool byTime = sort.column == LogColumn::TestedAt;
    const bool fromTimeIndex = within && !byTime && !within->mostOfTheLog;
    const QString key = (fromTimeIndex ? QStringLiteral("+") : QString()) + sortKey(sort.column);
    const QString columns = rowColumns(sort, previewChars);
    const QString span = !within ? QString()
        : within->mostOfTheLog && !byTime ? QStringLiteral("+tested_at >= ? AND +tested_at < ? AND ")
                                          : QStringLiteral("tested_at >= ? AND tested_at < ? AND ");
    const bool ascending = sort.order == Qt::AscendingOrder;
    const QString beyond = ascending ? QStringLiteral(">") : QStringLiteral("<");
    const QString order = fromTimeIndex ? orderBy(sort).replace(QStringLiteral("BY "), QStringLiteral("BY +"))
                                        : orderBy(sort);
    QString sql;
    int arms = 1;
    if (!after) {
        sql = QStringLiteral("SELECT %1 FROM entries").arg(columns);
        if (within)
            sql += QStringLiteral(" WHERE ") + span.chopped(5);
        sql += order + QStringLiteral(" LIMIT ?");
    } else if (fromTimeIndex) {
        // A few days, sorted: the cursor only filters them.
        sql = QStringLiteral("SELECT %1 FROM entries WHERE %2(%3, id) %4 (?, ?)%5 LIMIT ?")
                  .arg(columns, span, key, beyond, order);
    } else {
        // SQLite seeks an index on the first term of (key, id) > (?, ?) at
        // best, and for a key with a collation not at all, walking the
        // order from its start: the rest of the key's equals by id, then
        // what follows them, each a seek, merged.
        const QString idOrder = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
        sql = QStringLiteral("SELECT * FROM (SELECT * FROM (SELECT %1 FROM entries WHERE %2%3 = ? AND "
                             "id %4 ? ORDER BY id %5 LIMIT ?) UNION ALL SELECT * FROM (SELECT %1 FROM "
                             "entries WHERE %2%3 %4 ?%6 LIMIT ?))%6 LIMIT ?")
                  .arg(columns, span, key, beyond, idOrder, order);
        arms = 2;
    }

    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int arm = 0; arm < arms; ++arm) {
        if (within) {
            q.addBindValue(storedBoundText(within->from));
            q.addBindValue(storedBoundText(within->to));
        }
        if (after) {
            q.addBindValue(after->key);
            if (arm == 0)
                q.addBindValue(after->id);
        }
        if (arms == 2)
            q.addBindValue(limit + 1);
    }
    q.addBindValue(limit + 1);
    if (!q.exec())
        return failed(kReadFailed, q.lastError());
    return readPage(q, limit, previewChars);
}

LogResult<qint64> TestLog::countWithin(const LogSpan &span)
{
    LogResult<qint64> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT count(*) FROM entries WHERE tested_at >= ? AND tested_at < ?"));
    q.addBindValue(storedBoundText(span.from));
    q.addBindValue(storedBoundText(span.to));
    if (!q.exec() || !q.next())
        return failed(kReadFailed, q.lastError());
    out.value = q.value(0).toLongLong();
    return out;
}

LogResult<std::pair<QDateTime, QDateTime>> TestLog::testedBetween()
{
    LogResult<std::pair<QDateTime, QDateTime>> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    QSqlQuery q(db());
    // Apart, each is one step down the time index.
    if (!q.exec(QStringLiteral("SELECT (SELECT min(tested_at) FROM entries), "
                               "(SELECT max(tested_at) FROM entries)"))
        || !q.next())
        return failed(kReadFailed, q.lastError());
    if (!q.value(0).isNull())
        out.value = {parseStoredTime(q.value(0).toString()), parseStoredTime(q.value(1).toString())};
    return out;
}

LogResult<LogPage> TestLog::rows(const LogSort &sort, qint64 offset, int limit, int previewChars)
{
    LogResult<LogPage> out = ensureOpen(Need::Read, false);
    if (!out.ok() || m_connection == Connection::None)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // The index of the order is walked without reading the rows skipped.
    q.prepare(QStringLiteral("SELECT %1 FROM entries").arg(rowColumns(sort, previewChars))
              + orderBy(sort) + QStringLiteral(" LIMIT ? OFFSET ?"));
    q.addBindValue(limit + 1);
    q.addBindValue(offset);
    if (!q.exec())
        return failed(kReadFailed, q.lastError());
    return readPage(q, limit, previewChars);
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
