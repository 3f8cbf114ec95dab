// TestLog's writes of single entries: append, the bulk append of fixtures,
// a comment, an entry edited, deleted or put back as it was (an undo or a
// redo). Each is one short transaction on the log's connection, taken with
// the write lock up front and synced before the call returns; one made from
// a window first checks that the entry is still the one it showed. A write
// that finds another Tidewell's long command holding the log waits for it
// (LogBusy.h).
#include "log/TestLog.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include "core/LooseValue.h"

#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tw {

namespace {

const char *const kCopiedColumns =
    "id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

// A comment as SQLite can keep it: a null QString binds as SQL NULL, so an
// absent comment is the empty text; and half a surrogate pair, which no
// character is, becomes U+FFFD. SQLite, turning UTF-16 into UTF-8, would
// join a lone half with whatever follows it: the next letter lost.
QString storableText(const QString &s)
{
    if (s.isNull())
        return QString(QLatin1String(""));
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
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

// While BEGIN IMMEDIATE waits: another Tidewell's long command is waited
// for by the caller, with its note; any other writer for the usual time.
struct BusyWait {
    QString path;
    int timeoutMs = 0;
    QElapsedTimer since;
};

int waitUnlessACommandRuns(void *arg, int)
{
    auto *wait = static_cast<BusyWait *>(arg);
    if (LogBusyLock::running(wait->path) || wait->since.elapsed() >= wait->timeoutMs)
        return 0;
    QThread::msleep(2);
    return 1;
}

} // namespace

template <typename Body>
LogStatus TestLog::writeTransaction(const QString &failedAction, Body &&body)
{
    if (LogStatus busy = refusalWhileBusy(failedAction); !busy.ok())
        return busy;
    for (int attempt = 0;; ++attempt) {
        if (LogStatus st = ensureOpen(Need::Write, true); !st.ok()) {
            st.error = failedAction + QStringLiteral("\n\n") + st.error;
            return st;
        }
        if (LogStatus begun = beginWriting(failedAction); !begun.ok())
            return begun;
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

LogStatus TestLog::refusalOfBulkWork(const QString &failedAction)
{
    if (LogStatus busy = refusalWhileBusy(failedAction); !busy.ok())
        return busy;
    LogStatus st = ensureOpen(Need::Write, true);
    if (!st.ok())
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
    return st;
}

LogStatus TestLog::refusalWhileBusy(const QString &failedAction) const
{
    std::optional<LogBulkWork> running = m_running;
    if (!running) {
        if (const auto command = LogBusyLock::running(filePath()); command && command->inThisProcess)
            running = command->work;
    }
    if (!running)
        return {};
    // Its window's own progress dialog is up: this write would wait for it.
    return {failedAction
                + QStringLiteral("\n\nTidewell is still %1; please try again once that has "
                                 "finished.")
                      .arg(bulkWorkWords(*running)),
            {}};
}

LogStatus TestLog::beginWriting(const QString &failedAction)
{
    sqlite3 *handle = handleOf(db());
    // The usual wait counts only the time no Tidewell command held the log.
    BusyWait wait{filePath(), m_options.busyTimeoutMs, {}};
    wait.since.start();
    for (;;) {
        sqlite3_busy_handler(handle, &waitUnlessACommandRuns, &wait);
        QSqlQuery begin(db());
        const bool begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QSqlError error = begin.lastError();
        sqlite3_busy_timeout(handle, m_options.busyTimeoutMs);
        if (begun)
            return {};
        const int code = primaryCode(error);
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
            return failed(failedAction, error);
        const std::optional<LogBusyLock::Running> command = LogBusyLock::running(filePath());
        if (!command) {
            // A command that ended just now, or an ordinary writer still
            // within the usual time: again.
            if (wait.since.elapsed() < wait.timeoutMs) {
                QThread::msleep(2);
                continue;
            }
            return failed(failedAction, error);
        }
        if (command->inThisProcess)
            return refusalWhileBusy(failedAction);
        // As long as that command lasts, however long, and then once more.
        const QString what = bulkWorkWords(command->work);
        const LogKeepGoing keepWaiting = m_waitNote ? m_waitNote(what) : LogKeepGoing();
        while (LogBusyLock::running(filePath())) {
            if (keepWaiting && !keepWaiting())
                return errorAbout(filePath(),
                                  failedAction
                                      + QStringLiteral("\n\nYou stopped waiting for another "
                                                       "Tidewell window to finish %1.")
                                            .arg(what));
            QThread::msleep(5);
        }
        wait.since.restart();
    }
}

LogResult<LogEntry> TestLog::shownEntryNow(const LogEntry &shown, const QString &failedAction)
{
    const LogResult<std::optional<LogEntry>> now = entryNow(shown.id, failedAction);
    if (!now.ok())
        return LogStatus(now);
    if (!now.value || !isAsShown(*now.value, shown))
        return changedElsewhere();
    LogResult<LogEntry> out;
    out.value = *now.value;
    return out;
}

LogStatus TestLog::bindReadings(QSqlQuery &q, const LogReadings &readings, int firstText,
                                int firstValue, const QString &failedAction)
{
    // Kept as typed, trimmed; the numbers order the list and feed the charts.
    const LogReadings texts = convertReadings(readings, [](const QString &text) { return text.trimmed(); });
    for (int i = 0; i < 4; ++i) {
        const QString &text = texts.*kReadingFields<QString>[i];
        const auto value = readingValue(text);
        if (!value)
            return {failedAction + QStringLiteral("\n\nThe reading \"%1\" is not a number.").arg(text),
                    {}};
        q.bindValue(firstText + i, text);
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
        q.bindValue(9, storableText(e.comment));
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
    std::optional<LogEntry> stored;
    LogResult<qint64> out = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        if (LogStatus st = insertEntries({e}, failedAction, &id); !st.ok())
            return st;
        // As stored (trimmed, to the second), for an undo.
        LogResult<std::optional<LogEntry>> now = entryNow(id, failedAction);
        stored = now.value;
        return now;
    }));
    if (out.ok()) {
        out.value = id;
        emit entryAdded(id);
        emit entryWritten({std::nullopt, stored});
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

LogStatus TestLog::updateComment(const LogEntry &shown, const QString &comment)
{
    const QString failedAction = QStringLiteral("The comment was not saved.");
    LogChange change;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<LogEntry> was = shownEntryNow(shown, failedAction);
        if (!was.ok())
            return was;
        change.before = was.value;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE entries SET comment = ? WHERE id = ?"));
        q.addBindValue(storableText(comment));
        q.addBindValue(shown.id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        LogResult<std::optional<LogEntry>> now = entryNow(shown.id, failedAction);
        change.after = now.value;
        return now;
    }));
    if (st.ok()) {
        emit entryChanged(shown.id);
        emit entryOverwritten(*change.before, false);
        emit entryWritten(change);
    }
    return st;
}

LogResult<LogEntry> TestLog::updateEntry(const LogEntry &shown, const LogEntry &changed)
{
    const QString failedAction = QStringLiteral("The entry was not changed.");
    LogChange change;
    LogResult<LogEntry> out = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<LogEntry> was = shownEntryNow(shown, failedAction);
        if (!was.ok())
            return was;
        const LogEntry &before = was.value;
        change.before = before;
        QSqlQuery q(db());
        q.prepare(QStringLiteral(
            "UPDATE entries SET tested_at = ?, ph = ?, temp = ?, calcium = ?, alkalinity = ?, "
            "ph_value = ?, temp_value = ?, calcium_value = ?, alkalinity_value = ?, comment = ? "
            "WHERE id = ?"));
        if (LogStatus st = bindTime(q, 0, changed.testedAt.isValid() ? changed.testedAt : before.testedAt,
                                    failedAction);
            !st.ok())
            return st;
        if (LogStatus st = bindReadings(q, changed.readings, 1, 5, failedAction); !st.ok())
            return st;
        q.bindValue(9, storableText(changed.comment));
        q.bindValue(10, shown.id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        LogResult<std::optional<LogEntry>> now = entryNow(shown.id, failedAction);
        change.after = now.value;
        return now;
    }));
    if (out.ok()) {
        out.value = *change.before;
        emit entryChanged(shown.id);
        emit entryOverwritten(*change.before, false);
        emit entryWritten(change);
    }
    return out;
}

LogStatus TestLog::remove(const LogEntry &shown)
{
    const QString failedAction = QStringLiteral("The entry was not deleted.");
    LogChange change;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        LogResult<LogEntry> was = shownEntryNow(shown, failedAction);
        if (!was.ok())
            return was;
        change.before = was.value;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
        q.addBindValue(shown.id);
        if (!q.exec())
            return failed(failedAction, q.lastError());
        return {};
    }));
    if (st.ok()) {
        emit entryRemoved(shown.id);
        emit entryOverwritten(*change.before, true);
        emit entryWritten(change);
    }
    return st;
}

LogStatus TestLog::putBack(const std::optional<LogEntry> &now, const std::optional<LogEntry> &wanted)
{
    const QString failedAction = QStringLiteral("The change could not be undone.");
    if (!now && !wanted)
        return {};
    const qint64 id = now ? now->id : wanted->id;
    LogChange change;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        if (now) {
            LogResult<LogEntry> was = shownEntryNow(*now, failedAction);
            if (!was.ok())
                return was;
            change.before = was.value;
        } else {
            LogResult<std::optional<LogEntry>> was = entryNow(id, failedAction);
            if (!was.ok())
                return was;
            if (was.value)
                return changedElsewhere();
        }
        QSqlQuery q(db());
        if (!wanted) {
            q.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
            q.addBindValue(id);
        } else {
            // An UPDATE in place, an INSERT where none is: never a REPLACE,
            // which would delete the row and count it out. The id binds
            // first for the insert, last for the update.
            q.prepare(now ? QStringLiteral("UPDATE entries SET tested_at = ?, ph = ?, temp = ?, "
                                           "calcium = ?, alkalinity = ?, ph_value = ?, temp_value "
                                           "= ?, calcium_value = ?, alkalinity_value = ?, comment = "
                                           "? WHERE id = ?")
                          : QStringLiteral("INSERT INTO entries (%1) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                           "?, ?, ?, ?)")
                                .arg(QLatin1String(kCopiedColumns)));
            const int first = now ? 0 : 1;
            q.bindValue(now ? 10 : 0, id);
            // The stored time as it was read: whole seconds, UTC.
            if (LogStatus bound = bindTime(q, first, wanted->testedAt, failedAction); !bound.ok())
                return bound;
            if (LogStatus bound = bindReadings(q, wanted->readings, first + 1, first + 5, failedAction);
                !bound.ok())
                return bound;
            q.bindValue(first + 9, storableText(wanted->comment));
        }
        if (!q.exec())
            return failed(failedAction, q.lastError());
        LogResult<std::optional<LogEntry>> after = entryNow(id, failedAction);
        change.after = after.value;
        return after;
    }));
    if (st.ok()) {
        if (!change.after)
            emit entryRemoved(id);
        else if (change.before)
            emit entryChanged(id);
        else
            emit entryAdded(id);
        emit entryWritten(change);
    }
    return st;
}

} // namespace tw
