// TestLog's writes of single entries: append, the bulk append of fixtures,
// a comment, an entry edited, deleted or put back as it was (an undo). Each
// is one short transaction on the log's connection, taken with the write
// lock up front and synced before the call returns.
#include "log/TestLog.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include "core/LooseValue.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tw {

namespace {

const char *const kCopiedColumns =
    "id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

// A null QString binds as SQL NULL; an absent comment is the empty text.
QString nonNullText(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// Readings are kept as typed; their numbers only order the list.
std::optional<double> readingValue(const QString &text)
{
    return parseNumber(text.toStdString());
}

// Binds the stored form of `when`; an error for a time the log cannot keep.
LogStatus bindTime(QSqlQuery &q, int at, const QDateTime &when, const QString &failedAction)
{
    const QString text = storedTimeText(when);
    if (text.isEmpty())
        return {failedAction
                    + QStringLiteral("\n\nThe time of the test lies outside the years 0001 to "
                                     "9999, which the log can keep."),
                {}};
    q.bindValue(at, text);
    return {};
}

} // namespace

template <typename Body>
LogStatus TestLog::writeTransaction(const QString &failedAction, Body &&body)
{
    for (int attempt = 0;; ++attempt) {
        if (LogStatus st = ensureOpen(Need::Write, true); !st.ok()) {
            st.error = failedAction + QStringLiteral("\n\n") + st.error;
            return st;
        }
        QSqlQuery begin(db());
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return failed(failedAction, begin.lastError());
        // Another Tidewell may have set the file aside (or the user put a
        // backup in its place) since it was opened: write to the file that
        // is there now, never to one that is gone from the folder.
        if (m_file.identity() == m_fileId)
            break;
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        closeConnection();
        if (attempt > 0)
            return errorAbout(filePath(), failedAction
                                              + QStringLiteral("\n\nThe log file keeps being "
                                                               "replaced while it is in use."));
    }
    // Made whole again if a piece of it went (by hand, the sqlite3 tool):
    // a look at a few rows, each write.
    LogSchema::keepCounterWhole(handleOf(db()));
    LogStatus result = body();
    if (result.ok()) {
        QSqlQuery commit(db());
        if (!commit.exec(QStringLiteral("COMMIT")))
            result = failed(failedAction, commit.lastError());
    }
    // After a failed statement or commit nothing of the change may stay.
    if (!result.ok() && QSqlDatabase::contains(m_connectionName))
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return result;
}

LogStatus TestLog::bindReadings(QSqlQuery &q, const LogReadings &readings, int firstText,
                                int firstValue, const QString &failedAction)
{
    // Kept as typed, trimmed; the numbers order the list and feed the charts.
    const QString texts[] = {readings.ph.trimmed(), readings.temp.trimmed(),
                             readings.calcium.trimmed(), readings.alkalinity.trimmed()};
    for (int i = 0; i < 4; ++i) {
        const auto value = readingValue(texts[i]);
        if (!value)
            return {failedAction
                        + QStringLiteral("\n\nThe reading \"%1\" is not a number.").arg(texts[i]),
                    {}};
        q.bindValue(firstText + i, texts[i]);
        q.bindValue(firstValue + i, *value);
    }
    return {};
}

LogStatus TestLog::insertEntries(const QList<LogEntry> &entries, const QString &failedAction,
                                 qint64 *lastId)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
        "temp_value, calcium_value, alkalinity_value, comment) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const LogEntry &e : entries) {
        if (LogStatus st = bindTime(q, 0, e.testedAt.isValid() ? e.testedAt : QDateTime::currentDateTimeUtc(),
                                    failedAction);
            !st.ok())
            return st;
        if (LogStatus st = bindReadings(q, e.readings, 1, 5, failedAction); !st.ok())
            return st;
        q.bindValue(9, nonNullText(e.comment));
        if (!q.exec())
            return failed(failedAction, q.lastError());
        if (lastId)
            *lastId = q.lastInsertId().toLongLong();
    }
    return {};
}

LogResult<qint64> TestLog::append(const LogReadings &readings, const QString &comment,
                                  const QDateTime &testedAt)
{
    const LogEntry e{0, testedAt.isValid() ? testedAt : QDateTime::currentDateTimeUtc(),
                     readings, comment, true};
    const QString failedAction = QStringLiteral("The test was not added to the log.");
    qint64 id = 0;
    LogResult<qint64> out = withNotice(writeTransaction(
        failedAction, [&] { return insertEntries({e}, failedAction, &id); }));
    if (out.ok()) {
        out.value = id;
        emit entryAdded(id);
    }
    return out;
}

LogResult<int> TestLog::appendAll(const QList<LogEntry> &entries)
{
    const QString failedAction = QStringLiteral("The entries were not added to the log.");
    LogResult<int> out = withNotice(writeTransaction(failedAction, [&] {
        LogStatus inserted;
        LogSchema::withoutCounting(handleOf(db()), [&](std::optional<qint64> before) {
            inserted = insertEntries(entries, failedAction, nullptr);
            return inserted.ok() ? std::optional<qint64>(before.value_or(0) + entries.size())
                                 : std::nullopt;
        });
        return inserted;
    }));
    if (out.ok()) {
        out.value = int(entries.size());
        emit reset();
    }
    return out;
}

LogStatus TestLog::updateComment(qint64 id, const QString &comment)
{
    const QString failedAction = QStringLiteral("The comment was not saved.");
    std::optional<LogEntry> before;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<std::optional<LogEntry>> was = entryNow(id, failedAction);
        if (!was.ok())
            return was;
        before = was.value;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE entries SET comment = ? WHERE id = ?"));
        q.addBindValue(nonNullText(comment));
        q.addBindValue(id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        if (q.numRowsAffected() != 1)
            return entryGone(failedAction);
        return {};
    }));
    if (st.ok()) {
        emit entryChanged(id);
        if (before)
            emit entryOverwritten(*before, false);
    }
    return st;
}

LogResult<LogEntry> TestLog::updateEntry(const LogEntry &entry)
{
    const QString failedAction = QStringLiteral("The entry was not changed.");
    LogEntry before;
    LogResult<LogEntry> out = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<std::optional<LogEntry>> was = entryNow(entry.id, failedAction);
        if (!was.ok())
            return was;
        if (!was.value)
            return entryGone(failedAction);
        before = *was.value;
        QSqlQuery q(db());
        q.prepare(QStringLiteral(
            "UPDATE entries SET tested_at = ?, ph = ?, temp = ?, calcium = ?, alkalinity = ?, "
            "ph_value = ?, temp_value = ?, calcium_value = ?, alkalinity_value = ?, comment = ? "
            "WHERE id = ?"));
        if (LogStatus st = bindTime(q, 0, entry.testedAt.isValid() ? entry.testedAt : before.testedAt,
                                    failedAction);
            !st.ok())
            return st;
        if (LogStatus st = bindReadings(q, entry.readings, 1, 5, failedAction); !st.ok())
            return st;
        q.bindValue(9, nonNullText(entry.comment));
        q.bindValue(10, entry.id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        return {};
    }));
    if (out.ok()) {
        out.value = before;
        emit entryChanged(entry.id);
        emit entryOverwritten(before, false);
    }
    return out;
}

LogStatus TestLog::remove(qint64 id)
{
    const QString failedAction = QStringLiteral("The entry was not deleted.");
    std::optional<LogEntry> before;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<std::optional<LogEntry>> was = entryNow(id, failedAction);
        if (!was.ok())
            return was;
        before = was.value;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        return {};   // already gone is as good as deleted
    }));
    if (st.ok()) {
        emit entryRemoved(id);
        if (before)
            emit entryOverwritten(*before, true);
    }
    return st;
}

LogStatus TestLog::entryGone(const QString &failedAction) const
{
    return errorAbout(filePath(),
                      failedAction
                          + QStringLiteral("\n\nThe entry is no longer in the log; it may have "
                                           "been deleted in another Tidewell window."));
}

LogStatus TestLog::putBack(const LogEntry &before)
{
    const QString failedAction = QStringLiteral("The change could not be undone.");
    bool wasThere = false;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<std::optional<LogEntry>> now = entryNow(before.id, failedAction);
        if (!now.ok())
            return now;
        wasThere = now.value.has_value();
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(kCopiedColumns)));
        q.bindValue(0, before.id);
        // The stored time as it was read: whole seconds, UTC.
        if (LogStatus bound = bindTime(q, 1, before.testedAt, failedAction); !bound.ok())
            return bound;
        if (LogStatus bound = bindReadings(q, before.readings, 2, 6, failedAction); !bound.ok())
            return bound;
        q.bindValue(10, before.comment.isNull() ? QString(QLatin1String("")) : before.comment);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        return {};
    }));
    if (st.ok()) {
        if (wasThere)
            emit entryChanged(before.id);
        else
            emit entryAdded(before.id);
    }
    return st;
}

} // namespace tw
