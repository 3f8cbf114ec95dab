#include "log/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

const char *const kCreateSchema[] = {
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " tested_at TEXT NOT NULL,"          // UTC, ISO 8601
    " ph TEXT NOT NULL, temp TEXT NOT NULL,"
    " calcium TEXT NOT NULL, alkalinity TEXT NOT NULL,"   // as typed
    " ph_value REAL NOT NULL, temp_value REAL NOT NULL,"
    " calcium_value REAL NOT NULL, alkalinity_value REAL NOT NULL,"   // for sorting
    " comment TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX entries_by_time ON entries(tested_at)",
    "CREATE INDEX entries_by_ph ON entries(ph_value)",
    "CREATE INDEX entries_by_temp ON entries(temp_value)",
    "CREATE INDEX entries_by_calcium ON entries(calcium_value)",
    "CREATE INDEX entries_by_alkalinity ON entries(alkalinity_value)",
    "CREATE INDEX entries_by_comment ON entries(comment COLLATE NOCASE)",
    "PRAGMA user_version = 1",
};

// The counter's pieces, as sqlite_master holds them (the text is compared,
// so an edited piece is made again). A REPLACE deletes the row it replaces
// without firing delete triggers, so the insert that replaces one counts -1
// first; a plain INSERT that conflicts is undone whole, trigger and all.
struct CounterPiece {
    const char *name;
    const char *sql;
};
const CounterPiece kCounterTable{
    "entries_count",
    "CREATE TABLE entries_count (one INTEGER PRIMARY KEY CHECK (one = 1), n INTEGER NOT NULL)"};
const CounterPiece kCounterTriggers[] = {
    {"entries_counted_in",
     "CREATE TRIGGER entries_counted_in AFTER INSERT ON entries "
     "BEGIN UPDATE entries_count SET n = n + 1; END"},
    {"entries_counted_out",
     "CREATE TRIGGER entries_counted_out AFTER DELETE ON entries "
     "BEGIN UPDATE entries_count SET n = n - 1; END"},
    {"entries_counted_replaced",
     "CREATE TRIGGER entries_counted_replaced BEFORE INSERT ON entries "
     "WHEN EXISTS (SELECT 1 FROM entries WHERE id = NEW.id) "
     "BEGIN UPDATE entries_count SET n = n - 1; END"},
};

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row, or nullopt (no row, an error, NULL).
std::optional<sqlite3_int64> valueOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    std::optional<sqlite3_int64> out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
        && sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return out;
}

bool stopCounting(sqlite3 *db);
// After stopCounting only: the table made afresh with `entries` and the
// triggers made again; if any of it cannot be, none of it stays.
void startCounting(sqlite3 *db, qint64 entries);

bool counterPiecesWhole(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE name IN "
                               "('entries_count', 'entries_counted_in', 'entries_counted_out', "
                               "'entries_counted_replaced')",
                           -1, &st, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    int matching = 0, seen = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++seen;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        if (!name || !sql)
            continue;
        for (const CounterPiece &piece : kCounterTriggers)
            matching += std::strcmp(name, piece.name) == 0 && std::strcmp(sql, piece.sql) == 0;
        matching += std::strcmp(name, kCounterTable.name) == 0
            && std::strcmp(sql, kCounterTable.sql) == 0;
    }
    sqlite3_finalize(st);
    return seen == 4 && matching == 4;
}

const QStringList kRequiredColumns{"id", "tested_at", "ph", "temp", "calcium", "alkalinity",
                                   "ph_value", "temp_value", "calcium_value",
                                   "alkalinity_value", "comment"};

// SQLite's primary result codes, as the driver reports them.
constexpr int kSqliteCorrupt = 11, kSqliteNotADb = 26;

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a rename or a new file in `folder` survive a power cut.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A rename that never replaces an existing file.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    return ::link(a.constData(), b.constData()) == 0 && ::unlink(a.constData()) == 0;
}

void removeWithJournals(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

QString workingPrefix(const QString &path)
{
    return QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".new-");
}

// Half-made logs of Tidewells that were killed while making one.
void removeAbandonedWork(const QString &path)
{
    const QString prefix = workingPrefix(path);
    QDir folder(QFileInfo(path).absolutePath());
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

// ---------------------------------------------------------------------------

class LogFile::Check {
public:
    Check(const QString &path, QObject *context, std::function<void(const QString &)> done)
        : m_thread([this, path = QFile::encodeName(path), context = QPointer<QObject>(context),
                    done = std::move(done)] { run(path, context, done); })
    {
    }
    ~Check()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            if (m_db)
                sqlite3_interrupt(m_db);
        }
        m_thread.join();
    }

private:
    void run(const QByteArray &path, const QPointer<QObject> &context,
             const std::function<void(const QString &)> &done)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped) {
                sqlite3_close(db);
                return;
            }
            m_db = db;
        }
        sqlite3_busy_timeout(db, 5000);
        QString verdict;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                verdict = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
                verdict = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
        {
            std::lock_guard lock(m_mutex);
            m_db = nullptr;
        }
        sqlite3_close(db);
        if (verdict.isEmpty() || m_stopped)
            return;
        if (QObject *receiver = context.data())
            QMetaObject::invokeMethod(receiver, [done, verdict] { done(verdict); },
                                      Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;   // last: starts once the rest is built
};

// ---------------------------------------------------------------------------

LogFile::LogFile(QString path) : m_path(std::move(path)) {}

LogFile::~LogFile() = default;

QString LogFile::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

std::optional<LogFile::Identity> LogFile::identity() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool LogFile::exists() const
{
    return QFileInfo::exists(m_path);
}

bool LogFile::isFolder() const
{
    return QFileInfo(m_path).isDir();
}

bool LogFile::hasRollbackJournal() const
{
    return QFileInfo(m_path + QStringLiteral("-journal")).size() > 0;
}

bool LogFile::hasWriteAheadLog() const
{
    return QFileInfo(m_path + QStringLiteral("-wal")).size() > 0;
}

qint64 LogFile::size() const
{
    return QFileInfo(m_path).size();
}

std::optional<QString> LogFile::whyNotWritable() const
{
    // The folder too: the journals live beside the file, and a damaged
    // file is set aside there.
    for (const QString &target : {m_path, folder()}) {
        const QByteArray name = QFile::encodeName(target);
        // As the open will be judged: by the effective user and its powers.
        if (::access(name.constData(), F_OK) == 0
            && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
            return errnoText();
    }
    return std::nullopt;
}

LogFile::Inspection LogFile::inspect(const QSqlDatabase &db, bool fullCheck)
{
    Inspection result;
    auto damaged = [&](const QString &why) {
        result.verdict = Verdict::Damaged;
        result.why = why;
        return result;
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto unreadable = [&] {
        const QSqlError error = q.lastError();
        const int code = primaryCode(error);
        q.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        if (code == kSqliteNotADb || code == kSqliteCorrupt)
            return damaged(QStringLiteral("it is not a Tidewell log or it is damaged (%1)")
                               .arg(error.databaseText()));
        result.readError = error;
        return result;
    };
    // The values of every row of a statement; a failed step is no end of rows.
    auto column = [&](const QString &sql, int index, QStringList &values) {
        if (!q.exec(sql))
            return false;
        while (q.next())
            values << q.value(index).toString();
        const bool ok = !q.lastError().isValid();
        if (ok)
            q.finish();
        return ok;
    };

    // One snapshot for every look, or another Tidewell making the file in
    // place at this moment could show its tables here but not yet its version.
    if (!q.exec(QStringLiteral("BEGIN")))
        return unreadable();
    QStringList version, tables, columns, indexes, check;
    if (!column(QStringLiteral("PRAGMA user_version"), 0, version)
        || !column(QStringLiteral("SELECT name, type FROM sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite_%'"),
                   0, tables)
        || !column(QStringLiteral("PRAGMA table_info(entries)"), 1, columns)
        || !column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                  "tbl_name = 'entries'"),
                   0, indexes)
        || (fullCheck && !column(QStringLiteral("PRAGMA quick_check"), 0, check)))
        return unreadable();
    result.counterWhole = countedEntries(handleOf(db)).has_value();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));

    const int v = version.value(0).toInt();
    result.hasCommentIndex = indexes.contains(QStringLiteral("entries_by_comment"));
    if (fullCheck && check != QStringList{QStringLiteral("ok")})
        return damaged(QStringLiteral("it failed its consistency check (%1)")
                           .arg(check.join(QStringLiteral("; ")).left(300)));
    if (v < 0)
        return damaged(QStringLiteral("its version number (%1) is not one Tidewell writes").arg(v));
    if (v == 0) {
        if (!tables.isEmpty())
            return damaged(QStringLiteral("it is a database of another program"));
        result.verdict = Verdict::Empty;
        return result;
    }
    if (columns.isEmpty())
        return damaged(QStringLiteral("it is a database of another program"));
    for (const QString &c : kRequiredColumns)
        if (!columns.contains(c))
            return damaged(QStringLiteral("its table of entries is missing or incomplete"));
    result.verdict = v > kSchemaVersion ? Verdict::Newer : Verdict::Sound;
    return result;
}

bool LogFile::createSchema(QSqlQuery &q)
{
    for (const char *statement : kCreateSchema)
        if (!q.exec(QString::fromLatin1(statement)))
            return false;
    startCounting(handleOf(q.driver()), 0);
    return true;
}

bool LogFile::addMissingIndexes(QSqlQuery &q)
{
    // Sorting by comment at any size.
    return q.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS entries_by_comment ON entries(comment COLLATE NOCASE)"));
}

sqlite3 *LogFile::handleOf(const QSqlDatabase &db)
{
    return handleOf(db.driver());
}

sqlite3 *LogFile::handleOf(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

std::optional<qint64> LogFile::countedEntries(sqlite3 *db)
{
    if (!db || !counterPiecesWhole(db))
        return std::nullopt;
    // The table's CHECK allows one row at most; none, or a count that is
    // no count, is damage.
    const std::optional<sqlite3_int64> n =
        valueOf(db, "SELECT CASE WHEN typeof(n) = 'integer' AND n >= 0 THEN n END "
                    "FROM entries_count WHERE one = 1");
    return n ? std::optional<qint64>(*n) : std::nullopt;
}

void LogFile::keepCounterWhole(sqlite3 *db)
{
    if (!db || countedEntries(db))
        return;
    if (!stopCounting(db))
        return;
    const std::optional<sqlite3_int64> n = valueOf(db, "SELECT count(*) FROM entries");
    if (n)
        startCounting(db, *n);
}

bool LogFile::withoutCounting(sqlite3 *db,
                              const std::function<std::optional<qint64>(std::optional<qint64>)> &change)
{
    const std::optional<qint64> before = countedEntries(db);
    // A trigger that could not be dropped still counts; a counter left with
    // a piece missing is read as none, and made again by the next write.
    const bool counting = before && stopCounting(db);
    const std::optional<qint64> after = change(before);
    if (counting && after)
        startCounting(db, *after);
    return after.has_value();
}

namespace {

bool stopCounting(sqlite3 *db)
{
    if (!db)
        return false;
    bool ok = true;
    for (const CounterPiece &piece : kCounterTriggers)
        ok = run(db, QByteArray("DROP TRIGGER IF EXISTS ").append(piece.name).constData()) && ok;
    return ok;
}

void startCounting(sqlite3 *db, qint64 entries)
{
    if (!db || !run(db, "SAVEPOINT counter"))
        return;
    bool ok = run(db, "DROP TABLE IF EXISTS entries_count") && run(db, kCounterTable.sql)
        && run(db, QByteArray("INSERT INTO entries_count VALUES (1, ")
                           .append(QByteArray::number(entries))
                           .append(")")
                           .constData());
    for (const CounterPiece &piece : kCounterTriggers)
        ok = ok && run(db, piece.sql);
    // Not made: no piece of it stays, and the log reads count(*) instead.
    if (!ok)
        run(db, "ROLLBACK TO counter");
    run(db, "RELEASE counter");
}

} // namespace

LogStatus LogFile::create()
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return {QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(dir)),
                {}};
    removeAbandonedWork();
    const QString work = newWorkingPath();
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("tidewell-log-new-%1").arg(++serial);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(work);
        if (!db.open()) {
            error = db.lastError().databaseText();
        } else {
            QSqlQuery q(db);
            // The file is this process's alone until it is renamed, so the
            // switch to WAL cannot meet another Tidewell.
            bool ok = q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()
                && q.value(0).toString() == QLatin1String("wal");
            q.finish();
            ok = ok && q.exec(QStringLiteral("PRAGMA synchronous = FULL"))
                && q.exec(QStringLiteral("BEGIN")) && createSchema(q)
                && q.exec(QStringLiteral("COMMIT"));
            if (!ok)
                error = q.lastError().databaseText();
            q.finish();
            db.close();   // checkpoints and removes the journal
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty()) {
        removeWithJournals(work);
        return {QStringLiteral("A new log file could not be made in %1 (%2).")
                    .arg(QDir::toNativeSeparators(dir), error),
                {}};
    }
    syncFile(work);
    if (!renameNoReplace(work, m_path)) {
        const int why = errno;
        removeWithJournals(work);
        if (why != EEXIST)
            return {QStringLiteral("The new log file could not be put in place (%1).")
                        .arg(QString::fromLocal8Bit(std::strerror(why))),
                    {}};
        // Another Tidewell made it a moment ago: that one is the log.
    }
    removeWithJournals(work);
    syncFolder(dir);
    return {};
}

LogFile::SetAside LogFile::setAside() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal"));
         ++n)
        aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!renameNoReplace(m_path, aside))
        return {{}, errnoText()};
    // Its journal files go with it, named so that SQLite still pairs them.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(from))
            renameNoReplace(from, aside + QLatin1String(suffix));
    }
    syncFolder(folder());
    return {aside, {}};
}

QString LogFile::newWorkingPath() const
{
    static std::atomic<int> serial{0};
    const QString work = folder() + QLatin1Char('/') + workingPrefix(m_path)
        + QStringLiteral("%1-%2").arg(::getpid()).arg(++serial);
    tw::removeWithJournals(work);
    return work;
}

void LogFile::removeAbandonedWork() const
{
    tw::removeAbandonedWork(m_path);
}

bool LogFile::renameNoReplace(const QString &from, const QString &to)
{
    return tw::renameNoReplace(from, to);
}

void LogFile::syncFile(const QString &path)
{
    tw::syncFile(path);
}

void LogFile::syncFolder(const QString &folder)
{
    tw::syncFolder(folder);
}

void LogFile::removeWithJournals(const QString &path)
{
    tw::removeWithJournals(path);
}

void LogFile::stopBackgroundCheck()
{
    m_check.reset();
}

void LogFile::checkInBackground(QObject *context, std::function<void(const QString &)> done)
{
    m_check.reset();
    m_check = std::make_unique<Check>(m_path, context, std::move(done));
}

} // namespace tw
