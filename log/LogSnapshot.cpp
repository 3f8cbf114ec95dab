// LogSnapshot: taking the moment (TestLog::snapshot), its count, pages and
// days, and whether the log has moved on since. Its one-pass scans are in
// LogScans.cpp.
#include "log/LogSnapshot.h"

#include "log/LogErrors.h"
#include "log/LogPaging.h"
#include "log/SqliteConnection.h"

#include <QFile>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <thread>

namespace tw {

struct LogSnapshot::Handles {
    // Holds the read transaction.
    std::unique_ptr<SqliteConnection> moment;
    // Never in a transaction: its data_version moves with every commit made
    // through any other connection, this process's own log included. Asked
    // on one thread only.
    std::unique_ptr<SqliteConnection> watch;
};

namespace {

qint64 dataVersion(SqliteConnection &c)
{
    return c.value("PRAGMA data_version");
}

} // namespace

LogResult<std::shared_ptr<LogSnapshot>> TestLog::snapshot()
{
    LogResult<std::shared_ptr<LogSnapshot>> out = ensureOpen(Need::Read, false);
    if (!out.ok())
        return out;
    if (m_connection == Connection::None) {
        // No file yet: the moment of an empty log.
        out.value.reset(new LogSnapshot(filePath(), m_options.busyTimeoutMs, nullptr));
        return out;
    }
    // The file opened as the log's connection opens it (an immutable URI
    // where the folder cannot be written), but never for writing.
    const QSqlDatabase logDb = db();
    const bool uri = logDb.connectOptions().contains(QLatin1String("QSQLITE_OPEN_URI"));
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (uri ? SQLITE_OPEN_URI : 0);
    auto handles = std::make_unique<LogSnapshot::Handles>();
    handles->watch = std::make_unique<SqliteConnection>(logDb.databaseName(), flags, m_options.busyTimeoutMs);
    handles->moment = std::make_unique<SqliteConnection>(logDb.databaseName(), flags, m_options.busyTimeoutMs);
    SqliteConnection &watch = *handles->watch;
    SqliteConnection &moment = *handles->moment;
    // The watch's first version is read before the moment is taken: a
    // commit in between is told as a change, never missed.
    const qint64 version = watch.ok() ? dataVersion(watch) : -1;
    if (version < 0)
        return failed(kReadFailed, sqliteError(watch.handle(), watch.code()));
    if (!moment.ok() || !moment.run("BEGIN"))
        return failed(kReadFailed, sqliteError(moment.handle(), moment.code()));
    // The first read begins the transaction: the moment is now.
    qint64 count = 0;
    if (const std::optional<qint64> counted = LogSchema::countedEntries(moment.handle())) {
        count = *counted;
    } else {
        count = moment.value("SELECT count(*) FROM entries");
        if (count < 0)
            return failed(kReadFailed, sqliteError(moment.handle(), moment.code()));
    }
    auto *snapshot = new LogSnapshot(filePath(), m_options.busyTimeoutMs, std::move(handles));
    snapshot->m_count = count;
    snapshot->m_dataVersion = version;
    out.value.reset(snapshot);
    return out;
}

LogSnapshot::LogSnapshot(QString path, int busyTimeoutMs, std::unique_ptr<Handles> handles)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs), m_handles(std::move(handles))
{
}

LogSnapshot::~LogSnapshot()
{
    const Use use(*this);
    if (m_handles && m_handles->moment->ok())
        m_handles->moment->run("COMMIT");
}

LogSnapshot::Use::Use(const LogSnapshot &snapshot) : m_snapshot(snapshot)
{
    ++m_snapshot.m_waiting;
    m_lock = std::unique_lock<std::mutex>(m_snapshot.m_use);
    --m_snapshot.m_waiting;
}

void LogSnapshot::Use::letOthersIn()
{
    if (m_snapshot.m_waiting == 0)
        return;
    m_lock.unlock();
    while (m_snapshot.m_waiting > 0)
        std::this_thread::yield();
    m_lock.lock();
}

sqlite3 *LogSnapshot::handle() const
{
    return m_handles ? m_handles->moment->handle() : nullptr;
}

LogStatus LogSnapshot::failed(int rc) const
{
    return describeFailure(m_path, kReadFailed, sqliteError(handle(), rc), m_busyTimeoutMs);
}

LogResult<qint64> LogSnapshot::countWithin(const LogSpan &span)
{
    LogResult<qint64> out;
    if (!m_handles)
        return out;
    const Use use(*this);
    if (const int rc = paging::countWithin(handle(), span, out.value); rc != SQLITE_OK)
        return failed(rc);
    return out;
}

LogResult<std::pair<QDateTime, QDateTime>> LogSnapshot::testedBetween()
{
    LogResult<std::pair<QDateTime, QDateTime>> out;
    if (!m_handles)
        return out;
    const Use use(*this);
    if (const int rc = paging::testedBetween(handle(), out.value); rc != SQLITE_OK)
        return failed(rc);
    return out;
}

LogResult<LogPage> LogSnapshot::page(const LogSort &sort, const std::optional<LogCursor> &after,
                                     int limit, int previewChars)
{
    LogResult<LogPage> out;
    if (!m_handles)
        return out;
    const Use use(*this);
    const int rc = paging::page(handle(), sort, after, limit, previewChars, nullptr, out.value);
    if (rc != SQLITE_OK)
        return failed(rc);
    return out;
}

LogResult<LogPage> LogSnapshot::pageWithin(const LogSpan &span, const LogSort &sort,
                                           const std::optional<LogCursor> &after, int limit)
{
    LogResult<LogPage> out;
    if (!m_handles)
        return out;
    const Use use(*this);
    const int rc = paging::page(handle(), sort, after, limit, -1, &span, out.value);
    if (rc != SQLITE_OK)
        return failed(rc);
    return out;
}

bool LogSnapshot::logChanged()
{
    if (m_changed)
        return true;
    if (!m_handles)
        return m_changed = QFile::exists(m_path);   // the log of no file has begun
    const qint64 now = dataVersion(*m_handles->watch);
    // A file that can no longer be read has changed too.
    m_changed = now != m_dataVersion;
    return m_changed;
}

} // namespace tw
