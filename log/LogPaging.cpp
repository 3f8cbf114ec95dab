// Pages and rows of the list's orders, read on any connection to the log.
#include "log/LogPaging.h"

#include "log/TestLog.h"

#include <sqlite3.h>

#include <memory>

namespace tw::paging {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepare(sqlite3 *db, const QByteArray &sql, int &rc)
{
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    return Statement(st, sqlite3_finalize);
}

int bind(sqlite3_stmt *st, int at, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(st, at);
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, at, value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(st, at, value.toLongLong());
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(st, at, text.utf16(), int(text.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT);
    }
    }
}

bool isAscii(const char *text, int size)
{
    unsigned char bits = 0;
    for (int i = 0; i < size; ++i)
        bits |= static_cast<unsigned char>(text[i]);
    return bits < 0x80;
}

} // namespace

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

QString rowColumns(const LogSort &sort, int previewChars)
{
    const QString comment = previewChars >= 0
        ? QStringLiteral("substr(comment, 1, %1)").arg(previewChars)
        : QStringLiteral("comment");
    return QStringLiteral("id, tested_at, ph, temp, calcium, alkalinity, %1, length(comment), %2")
        .arg(comment, sortKey(sort.column).section(QLatin1Char(' '), 0, 0));
}

QVariant keyOf(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, column);
    case SQLITE_NULL:
        return {};
    default:
        return textOf(st, column);
    }
}

QString textOf(sqlite3_stmt *st, int column)
{
    const int type = sqlite3_column_type(st, column);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_BLOB)
        return QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(st, column)),
                                 sqlite3_column_bytes(st, column));
    // Plain ASCII, nearly every cell, without SQLite's conversion.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    const int size = sqlite3_column_bytes(st, column);
    if (isAscii(bytes, size))
        return QString::fromLatin1(bytes, size);
    return QString(static_cast<const QChar *>(sqlite3_column_text16(st, column)),
                   sqlite3_column_bytes16(st, column) / qsizetype(sizeof(QChar)));
}

std::string_view utf8Of(sqlite3_stmt *st, int column, std::string &spare)
{
    // Asked first: reading a cell as text changes what SQLite says it is.
    const int type = sqlite3_column_type(st, column);
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    const int size = sqlite3_column_bytes(st, column);
    if (type == SQLITE_NULL)
        return {};
    if (isAscii(bytes, size))
        return {bytes, std::size_t(size)};
    // Anything else by way of a QString, so that every byte is what
    // toUtf8() of the entry's text gives (an odd stored sequence comes out
    // as Qt would write it).
    const QString text = type == SQLITE_BLOB
        ? QString::fromUtf8(bytes, size)
        : QString(static_cast<const QChar *>(sqlite3_column_text16(st, column)),
                  sqlite3_column_bytes16(st, column) / qsizetype(sizeof(QChar)));
    const QByteArray utf8 = text.toUtf8();
    spare.assign(utf8.constData(), std::size_t(utf8.size()));
    return spare;
}

namespace {

// The stored form read as StoredTime reads it; any other by parseStoredTime.
std::optional<StoredTime> storedTimeOf(sqlite3_stmt *st, int column)
{
    if (sqlite3_column_type(st, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return StoredTime::parse({bytes, std::size_t(sqlite3_column_bytes(st, column))});
}

QDateTime testedAtOf(sqlite3_stmt *st, int column)
{
    if (const std::optional<StoredTime> t = storedTimeOf(st, column))
        return QDateTime::fromSecsSinceEpoch(t->seconds(), Qt::UTC);
    return parseStoredTime(textOf(st, column));
}

} // namespace

std::optional<qint64> testedAtMsIfAny(sqlite3_stmt *st, int column)
{
    if (const std::optional<StoredTime> t = storedTimeOf(st, column))
        return t->seconds() * 1000;
    const QDateTime other = parseStoredTime(textOf(st, column));
    return other.isValid() ? std::optional<qint64>(other.toMSecsSinceEpoch()) : std::nullopt;
}

qint64 testedAtMs(sqlite3_stmt *st, int column)
{
    if (const std::optional<StoredTime> t = storedTimeOf(st, column))
        return t->seconds() * 1000;
    return parseStoredTime(textOf(st, column)).toMSecsSinceEpoch();
}

int pageOf(sqlite3 *db, const QString &sql, const QVariantList &binds, int limit, int previewChars,
           LogPage &out)
{
    int rc = SQLITE_OK;
    const Statement statement = prepare(db, sql.toUtf8(), rc);
    sqlite3_stmt *st = statement.get();
    for (int i = 0; rc == SQLITE_OK && i < binds.size(); ++i)
        rc = bind(st, i + 1, binds[i]);
    if (rc != SQLITE_OK)
        return rc;
    out = {};
    QVariant lastKey;
    bool more = false;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // One row more than asked for tells that the order goes on.
        if (out.entries.size() == limit) {
            more = true;
            break;
        }
        LogEntry e;
        e.id = sqlite3_column_int64(st, 0);
        e.testedAt = testedAtOf(st, 1);
        e.readings = {textOf(st, 2), textOf(st, 3), textOf(st, 4), textOf(st, 5)};
        e.comment = textOf(st, 6);
        e.commentComplete = previewChars < 0 || sqlite3_column_int64(st, 7) <= previewChars;
        lastKey = keyOf(st, 8);
        if (out.entries.isEmpty())
            out.first = {lastKey, e.id};
        out.entries.append(std::move(e));
    }
    // A failed step ends the loop as the last row does.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return rc;
    out.atEnd = !more;
    if (!out.entries.isEmpty())
        out.last = {lastKey, out.entries.last().id};
    return SQLITE_OK;
}

int page(sqlite3 *db, const LogSort &sort, const std::optional<LogCursor> &after, int limit,
         int previewChars, const LogSpan *within, LogPage &out, qint64 skip)
{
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
        sql += order + QStringLiteral(" LIMIT ? OFFSET ?");
    } else if (fromTimeIndex) {
        // A few days, sorted: the cursor only filters them.
        sql = QStringLiteral("SELECT %1 FROM entries WHERE %2(%3, id) %4 (?, ?)%5 LIMIT ? OFFSET ?")
                  .arg(columns, span, key, beyond, order);
    } else {
        // SQLite seeks an index on the first term of (key, id) > (?, ?) at
        // best, and for a key with a collation not at all, walking the
        // order from its start: the rest of the key's equals by id, then
        // what follows them, each a seek, merged.
        const QString idOrder = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
        sql = QStringLiteral("SELECT * FROM (SELECT * FROM (SELECT %1 FROM entries WHERE %2%3 = ? AND "
                             "id %4 ? ORDER BY id %5 LIMIT ?) UNION ALL SELECT * FROM (SELECT %1 FROM "
                             "entries WHERE %2%3 %4 ?%6 LIMIT ?))%6 LIMIT ? OFFSET ?")
                  .arg(columns, span, key, beyond, idOrder, order);
        arms = 2;
    }
    QVariantList binds;
    for (int arm = 0; arm < arms; ++arm) {
        if (within) {
            binds << storedBoundText(within->from) << storedBoundText(within->to);
        }
        if (after) {
            binds << after->key;
            if (arm == 0)
                binds << after->id;
        }
        if (arms == 2)
            binds << skip + limit + 1;
    }
    binds << limit + 1 << skip;
    return pageOf(db, sql, binds, limit, previewChars, out);
}

int countWithin(sqlite3 *db, const LogSpan &span, qint64 &out)
{
    int rc = SQLITE_OK;
    const Statement st = prepare(db, "SELECT count(*) FROM entries WHERE tested_at >= ? AND tested_at < ?", rc);
    if (rc == SQLITE_OK)
        rc = bind(st.get(), 1, storedBoundText(span.from));
    if (rc == SQLITE_OK)
        rc = bind(st.get(), 2, storedBoundText(span.to));
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    out = sqlite3_column_int64(st.get(), 0);
    return SQLITE_OK;
}

int testedBetween(sqlite3 *db, std::pair<QDateTime, QDateTime> &out)
{
    int rc = SQLITE_OK;
    // Apart, each is one step down the time index.
    const Statement st = prepare(db, "SELECT (SELECT min(tested_at) FROM entries), "
                                     "(SELECT max(tested_at) FROM entries)", rc);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    out = {};
    if (sqlite3_column_type(st.get(), 0) != SQLITE_NULL)
        out = {parseStoredTime(textOf(st.get(), 0)), parseStoredTime(textOf(st.get(), 1))};
    return SQLITE_OK;
}

} // namespace tw::paging
