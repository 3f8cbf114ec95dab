#include "log/LogBackup.h"

#include "log/TestLog.h"

#include "core/CsvImport.h"
#include "core/LooseValue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>

namespace tw {

// A connection of SQLite's own, for copies made beside the log's connection.
class Side {
public:
    Side(const QString &path, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        m_opened = m_rc == SQLITE_OK;
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~Side() { sqlite3_close(m_db); }
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    // From any thread: the statement running stops with SQLITE_INTERRUPT.
    void interrupt() { sqlite3_interrupt(m_db); }
    int code() const { return m_rc & 0xff; }
    QString error() const
    {
        if (!m_text.isEmpty())
            return m_text;
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // Runs one statement to its end, `text` bound to its one parameter if given.
    bool run(const char *sql, const QString &text = {})
    {
        if (!m_opened)
            return false;
        sqlite3_stmt *st = nullptr;
        m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (m_rc == SQLITE_OK) {
            const QByteArray bound = text.toUtf8();
            if (!text.isNull())
                sqlite3_bind_text(st, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
            while ((m_rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (m_rc == SQLITE_DONE)
                m_rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        return m_rc == SQLITE_OK;
    }

    // What went wrong, kept across a ROLLBACK that follows it.
    struct Failure {
        int rc = SQLITE_OK;
        QString text;
    };
    Failure failure() const { return {m_rc, error()}; }
    void restoreFailure(const Failure &f)
    {
        m_rc = f.rc;
        m_text = f.text;
    }

    sqlite3 *handle() const { return m_db; }
    qint64 changes() const { return sqlite3_changes64(m_db); }
    // A failure of a statement run through handle().
    void take(int rc) { m_rc = rc; }

    // The first column of the statement's first row; -1 when it failed.
    qint64 value(const char *sql)
    {
        qint64 out = -1;
        sqlite3_stmt *st = nullptr;
        if (m_opened && (m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr)) == SQLITE_OK) {
            m_rc = sqlite3_step(st);
            if (m_rc == SQLITE_ROW) {
                out = sqlite3_column_int64(st, 0);
                m_rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
    bool m_opened = false;
    QString m_text;   // a failure restored after later statements
};


// What a transaction on a side connection shares with its body.
struct SideWork {
    explicit SideWork(Side &connection) : side(connection) {}
    Side &side;
    std::atomic<bool> stopAsked{false};
    bool failed = false;      // a statement failed: the side holds why
    bool committed = false;
    std::function<void()> after;   // once committed, on the side still
};

namespace {

const char *const kCopiedColumns =
    "id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";
const char *const kEntryColumnsNoId =
    "tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void runOffThread(const std::function<void()> &work, const LogKeepGoing &keepGoing,
                  const std::function<void()> &stop)
{
    if (!keepGoing) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    bool stopped = false;
    while (!done) {
        if (!stopped && !keepGoing()) {
            stopped = true;
            stop();
        }
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
}

namespace {

struct Copied {
    QString error;   // empty: done (or stopped)
    int code = 0;    // SQLite's primary code of the failure
    bool stopped = false;
};

// VACUUM INTO `work`, off this thread while `keepGoing` is asked.
bool vacuumInto(Side &source, const QString &work, const LogKeepGoing &keepGoing, bool &stopped)
{
    bool ok = false;
    runOffThread([&] { ok = source.run("VACUUM INTO ?", work); }, keepGoing, [&] {
        stopped = true;
        source.interrupt();
    });
    return ok && !stopped;
}

// A consistent copy of the database at `from`, made one file (no journal
// beside it) under a working name, synced, and renamed to `to`: over a file
// there when `replace`, otherwise only to a free name.
Copied copyDatabase(const QString &from, const QString &to, bool replace,
                    const LogKeepGoing &keepGoing = {})
{
    const QString work = LogFile(to).newWorkingPath();
    Copied out;
    {
        Side source(from, SQLITE_OPEN_READONLY);
        if (!vacuumInto(source, work, keepGoing, out.stopped)) {
            if (!out.stopped)
                out = {source.error(), source.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    {
        Side made(work, SQLITE_OPEN_READWRITE);
        if (!made.run("PRAGMA journal_mode = DELETE")) {
            out = {made.error(), made.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    LogFile::syncFile(work);
    const bool moved = replace
        ? std::rename(QFile::encodeName(work).constData(), QFile::encodeName(to).constData()) == 0
        : LogFile::renameNoReplace(work, to);
    if (!moved) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        LogFile::removeWithJournals(work);
        return out;
    }
    LogFile::syncFolder(QFileInfo(to).absolutePath());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------

struct LogSafetyCopy::Source {
    explicit Source(const QString &path) : side(path, SQLITE_OPEN_READONLY) {}
    Side side;
};

LogSafetyCopy::LogSafetyCopy(QString logPath, QString path)
    : m_logPath(std::move(logPath)), m_path(std::move(path))
{
}

LogSafetyCopy::~LogSafetyCopy()
{
    stop();
    join();
    if (m_made && !m_kept)
        LogFile::removeWithJournals(m_path);
}

void LogSafetyCopy::start()
{
    stop();
    join();
    if (m_made)
        LogFile::removeWithJournals(m_path);
    m_made = false;
    m_error.clear();
    m_code = 0;
    m_stop = false;
    m_done = false;
    m_thread = std::thread([this] {
        run();
        m_done = true;
    });
}

void LogSafetyCopy::stop()
{
    m_stop = true;
}

void LogSafetyCopy::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool LogSafetyCopy::wait(const LogKeepGoing &keepGoing)
{
    if (keepGoing) {
        // As runOffThread: asked every few milliseconds until it is done.
        while (!m_done) {
            if (!keepGoing())
                stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    join();
    return m_made;
}

bool LogSafetyCopy::current()
{
    return m_made && m_source && m_fileId && LogFile(m_logPath).identity() == m_fileId
        && m_source->side.value("PRAGMA data_version") == m_dataVersion;
}

void LogSafetyCopy::run()
{
    // The copy's pages are sent to the disk every few megabytes as they are
    // written, so the sync at the end waits for little more than the last.
    constexpr int kPagesPerStep = 256;
    constexpr int kStepsPerFlush = 16;
    // Under the log's own working name: what a killed Tidewell leaves is
    // removed as its abandoned work.
    const LogFile log(m_logPath);
    log.removeAbandonedWork();
    const QString work = log.newWorkingPath();
    m_fileId = log.identity();
    m_source = std::make_unique<Source>(m_logPath);
    Side &source = m_source->side;
    auto fail = [&](int rc, const QString &text) {
        m_code = rc & 0xff;
        m_error = text;
        LogFile::removeWithJournals(work);
    };
    // One read transaction for the whole copy: one moment of the log, and
    // its data_version to tell later whether anything was committed since.
    if (!source.ok() || !source.run("BEGIN") || source.value("SELECT count(*) FROM sqlite_master") < 0) {
        fail(source.code(), source.error());
        return;
    }
    m_dataVersion = source.value("PRAGMA data_version");
    int rc = SQLITE_OK;
    {
        Side made(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // A half-made copy is thrown away whole, so it needs no journal; it
        // is synced once, at the end.
        if (!made.run("PRAGMA journal_mode = OFF") || !made.run("PRAGMA synchronous = OFF")) {
            source.run("COMMIT");
            fail(made.code(), made.error());
            return;
        }
        const int fd = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_CLOEXEC);
        sqlite3_backup *copy = sqlite3_backup_init(made.handle(), "main", source.handle(), "main");
        if (!copy) {
            rc = sqlite3_errcode(made.handle());
        } else {
            for (int step = 1; !m_stop; ++step) {
                rc = sqlite3_backup_step(copy, kPagesPerStep);
                if (rc != SQLITE_OK)
                    break;
                if (fd >= 0 && step % kStepsPerFlush == 0)
                    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            }
            sqlite3_backup_finish(copy);
        }
        source.run("COMMIT");
        if (fd >= 0)
            ::close(fd);
        if (rc != SQLITE_DONE) {
            if (m_stop)
                LogFile::removeWithJournals(work);
            else
                fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            return;
        }
    }
    {
        // One file with no journal beside it, as the backups are (the page
        // copy keeps the log's mark of a write-ahead log); synced below.
        Side made(work, SQLITE_OPEN_READWRITE);
        if (!made.run("PRAGMA synchronous = OFF") || !made.run("PRAGMA journal_mode = DELETE")) {
            fail(made.code(), made.error());
            return;
        }
    }
    if (m_stop) {
        LogFile::removeWithJournals(work);
        return;
    }
    LogFile::syncFile(work);
    if (!LogFile::renameNoReplace(work, m_path)) {
        fail(SQLITE_CANTOPEN, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    LogFile::syncFolder(QFileInfo(m_path).absolutePath());
    m_made = true;
}

namespace {

// What a copy that failed is told as.
QString copyFailure(const Copied &copied)
{
    switch (copied.code) {
    case SQLITE_FULL:
        return QStringLiteral("There is not enough free space on the disk.");
    case SQLITE_IOERR:
        return QStringLiteral("The disk reported an error while writing; it may be full or "
                              "failing (%1).")
            .arg(copied.error);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("The log file is damaged (%1).").arg(copied.error);
    default:
        return copied.error;
    }
}

// The rows of a backup that no Tidewell wrote: a time that is no time, a
// reading or comment that is not text, a sort value that is not a number.
const char *const kUnsoundRows =
    "SELECT count(*) FROM entries WHERE typeof(tested_at) != 'text' OR "
    "julianday(tested_at) IS NULL OR typeof(ph) != 'text' OR typeof(temp) != 'text' OR "
    "typeof(calcium) != 'text' OR typeof(alkalinity) != 'text' OR typeof(comment) != 'text' OR "
    "typeof(ph_value) NOT IN ('real', 'integer') OR typeof(temp_value) NOT IN ('real', 'integer') "
    "OR typeof(calcium_value) NOT IN ('real', 'integer') OR "
    "typeof(alkalinity_value) NOT IN ('real', 'integer')";

// Why the checked copy of a backup cannot be used; empty when it can, with
// its entries counted.
QString judgeBackupCopy(const QString &copy, qint64 &entries)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("tidewell-backup-%1").arg(++serial);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copy);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            why = db.lastError().databaseText();
        } else {
            const LogFile::Inspection seen = LogFile::inspect(db, true);
            QSqlQuery q(db);
            if (seen.readError)
                why = QStringLiteral("it could not be read (%1)").arg(seen.readError->databaseText());
            else if (seen.verdict == LogFile::Verdict::Newer)
                why = QStringLiteral("it was made by a newer version of Tidewell, which keeps its "
                                     "log in a form this version does not know. Please use that "
                                     "newer version for it");
            else if (seen.verdict == LogFile::Verdict::Empty)
                why = QStringLiteral("it is not a Tidewell log (it holds no log at all)");
            else if (seen.verdict == LogFile::Verdict::Damaged)
                why = seen.why;
            else if (!q.exec(QString::fromLatin1(kUnsoundRows)) || !q.next())
                why = QStringLiteral("it could not be read (%1)").arg(q.lastError().databaseText());
            else if (const qint64 bad = q.value(0).toLongLong(); bad > 0)
                why = QStringLiteral("%1 of its entries are not as Tidewell writes them, so it is "
                                     "damaged or was changed by another program")
                          .arg(bad);
            else if (!q.exec(QStringLiteral("SELECT count(*) FROM entries")) || !q.next())
                why = QStringLiteral("it could not be read (%1)").arg(q.lastError().databaseText());
            else
                entries = q.value(0).toLongLong();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return why;
}

// The rows of a CSV file into a table of the side connection's own, gone
// with it; why a row cannot be an entry, or empty (work.failed on an error).
QString fillIncomingRows(SideWork &work, const std::vector<ImportedRow> &rows)
{
    Side &log = work.side;
    if (!log.run("CREATE TEMP TABLE incoming_rows (tested_at TEXT, ph TEXT, temp TEXT, calcium "
                 "TEXT, alkalinity TEXT, ph_value REAL, temp_value REAL, calcium_value REAL, "
                 "alkalinity_value REAL, comment TEXT)")) {
        work.failed = true;
        return {};
    }
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(log.handle(),
                                "INSERT INTO temp.incoming_rows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                -1, &st, nullptr);
    QString refused;
    for (size_t n = 0; rc == SQLITE_OK && n < rows.size() && !work.stopAsked; ++n) {
        const ImportedRow &r = rows[n];
        const QByteArray time =
            QDateTime::fromSecsSinceEpoch(r.testedAt, Qt::UTC).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, 1, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        const std::string *texts[] = {&r.row.ph, &r.row.temp, &r.row.calcium, &r.row.alkalinity};
        for (int i = 0; i < 4; ++i) {
            // Kept as typed, trimmed, as Append keeps them.
            const QByteArray text = QString::fromStdString(*texts[i]).trimmed().toUtf8();
            const auto value = parseNumber(text.toStdString());
            if (!value) {
                refused = QStringLiteral("Line %1: the reading \"%2\" is not a number.")
                              .arg(r.line)
                              .arg(QString::fromUtf8(text));
                break;
            }
            sqlite3_bind_text(st, 2 + i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 6 + i, *value);
        }
        if (!refused.isEmpty())
            break;
        sqlite3_bind_text(st, 10, r.row.comment.data(), int(r.row.comment.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        rc = rc == SQLITE_DONE ? sqlite3_reset(st) : rc;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && refused.isEmpty()) {
        log.take(rc);
        work.failed = true;
    }
    return refused;
}

} // namespace

LogBackupCopy::~LogBackupCopy()
{
    LogFile::removeWithJournals(m_copy);
}

QString defaultBackupName(const QDate &day)
{
    return QStringLiteral("tidewell-log-%1.sqlite").arg(day.toString(Qt::ISODate));
}

bool looksLikeDatabase(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

LogResult<LogBackedUp> TestLog::backupTo(const QString &target, const LogKeepGoing &keepGoing)
{
    const QString failedAction =
        QStringLiteral("The log could not be backed up to %1.").arg(shown(target));
    const QFileInfo to(target);
    if (to.absoluteFilePath() == QFileInfo(filePath()).absoluteFilePath()
        || (to.exists() && m_file.exists() && to.canonicalFilePath() == QFileInfo(filePath()).canonicalFilePath()))
        return LogStatus{failedAction
                             + QStringLiteral("\n\nThat is the log file itself; please choose "
                                              "another name or folder."),
                         {}};
    const LogResult<qint64> counted = count();
    if (!counted.ok())
        return static_cast<LogStatus>(counted);
    if (!m_file.exists())
        return LogStatus{QStringLiteral("The log is empty: there is nothing to back up."), {}};
    LogResult<LogBackedUp> out = static_cast<LogStatus>(counted);
    const Copied copied = copyDatabase(filePath(), target, true, keepGoing);
    if (copied.stopped) {
        out.value.stopped = true;
        return out;
    }
    if (!copied.error.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\n") + copyFailure(copied), {}};
    // The number the copy holds, which may be more than counted a moment ago.
    qint64 entries = 0;
    const QString why = judgeBackupCopy(target, entries);
    if (!why.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\nThe copy made is not sound: ") + why
                             + QLatin1Char('.'),
                         {}};
    out.value.entries = entries;
    return out;
}

LogResult<std::shared_ptr<LogBackupCopy>> TestLog::openBackup(const QString &source,
                                                               const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The backup %1 cannot be used").arg(shown(source));
    const QString unchanged = QStringLiteral("\n\nThe test log was not changed.");
    if (filePath().isEmpty())
        return static_cast<LogStatus>(ensureOpen(Need::Read, false));
    if (!QFileInfo(source).isFile())
        return LogStatus{failedAction + QStringLiteral(": it is not a file.") + unchanged, {}};
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(filePath()).absoluteFilePath())
        return LogStatus{failedAction + QStringLiteral(": it is the log file itself.") + unchanged, {}};
    if (!QDir().mkpath(m_file.folder()))
        return LogStatus{failedAction + QStringLiteral(": the log's folder %1 cannot be made.")
                                            .arg(shown(m_file.folder()))
                             + unchanged,
                         {}};
    m_file.removeAbandonedWork();
    // Copied by SQLite into the log's folder: a live file is read as one
    // moment of it, and the rename of a restore never crosses disks.
    const QString copy = m_file.newWorkingPath();
    const Copied copied = copyDatabase(source, copy, true, keepGoing);
    if (copied.stopped)
        return LogStatus{};
    if (!copied.error.isEmpty()) {
        const QString why = copied.code == SQLITE_NOTADB || copied.code == SQLITE_CORRUPT
            ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(copied.error)
            : copyFailure(copied);
        return LogStatus{failedAction + QStringLiteral(": ") + why + QLatin1Char('.') + unchanged, {}};
    }
    qint64 entries = 0;
    const QString why = judgeBackupCopy(copy, entries);
    if (!why.isEmpty()) {
        LogFile::removeWithJournals(copy);
        return LogStatus{failedAction + QStringLiteral(": ") + why + QLatin1Char('.') + unchanged, {}};
    }
    LogResult<std::shared_ptr<LogBackupCopy>> out;
    out.value = std::make_shared<LogBackupCopy>(source, copy, entries);
    return out;
}

QString TestLog::safetyCopyPath(const char *occasion) const
{
    const QFileInfo log(filePath());
    const QString stem = log.absolutePath() + QLatin1Char('/') + log.completeBaseName()
        + QStringLiteral("-before-%1-").arg(QLatin1String(occasion))
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString path = stem + QStringLiteral(".sqlite");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.sqlite").arg(n);
    return path;
}

namespace {

// Why a dated copy was not made, for the user; nothing was changed.
LogStatus safetyCopyRefusal(const LogSafetyCopy &copy)
{
    if (copy.error().isEmpty())
        return {QStringLiteral("The copy was stopped, so nothing was changed."), {}};
    return {QStringLiteral("A copy of the log could not be kept at %1 first, so nothing was "
                           "changed.\n\n%2")
                .arg(shown(copy.path()), copyFailure({copy.error(), copy.code()})),
            {}};
}

// Only the newest few copies of an occasion stay beside the log.
void removeOlderCopies(const QString &logPath, const QString &kept, const char *occasion)
{
    const QFileInfo log(logPath);
    QDir folder(log.absolutePath());
    const QStringList older = folder.entryList(
        {log.completeBaseName() + QStringLiteral("-before-%1-*.sqlite").arg(QLatin1String(occasion))},
        QDir::Files, QDir::Time);
    for (int i = kSafetyCopiesKept; i < older.size(); ++i)
        if (folder.filePath(older[i]) != kept)
            QFile::remove(folder.filePath(older[i]));
}

} // namespace

LogStatus TestLog::keepSafetyCopy(const QString &path, const char *occasion,
                                  const LogKeepGoing &keepGoing)
{
    LogSafetyCopy copy(filePath(), path);
    copy.start();
    if (!copy.wait(keepGoing))
        return safetyCopyRefusal(copy);
    copy.keep();
    removeOlderCopies(filePath(), path, occasion);
    return {};
}

LogResult<LogCleared> TestLog::clearUpTo(qint64 newestId, LogSafetyCopy *copy,
                                         const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not cleared.");
    if (LogStatus st = withNotice(ensureOpen(Need::Write, true)); !st.ok()) {
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
        return st;
    }
    if (m_givingSpaceBack.joinable())
        m_givingSpaceBack.join();
    // The check of a large file reads it whole: it would slow the copy and
    // hold the checkpoint after it back. A cleared file is checked quickly.
    m_file.stopBackgroundCheck();
    LogCleared cleared;
    bool done = false;
    QString refusal;
    const auto stillGoing = [](SideWork &work) { return [&work] { return !work.stopAsked.load(); }; };
    LogResult<LogCleared> out = withNotice(sideTransaction(
        {}, failedAction, keepGoing, [&](SideWork &work) -> QString {
            Side &log = work.side;
            // Under the write lock the log can only change here: a copy
            // begun now (or one that read it as it is) holds every entry
            // the delete below removes. It goes on while the entries go.
            if (copy && !copy->running() && !copy->current())
                copy->start();
            const std::optional<qint64> counted = LogFile::countedEntries(log.handle());
            const qint64 all = counted ? *counted : log.value("SELECT count(*) FROM entries");
            cleared.kept = log.value(
                QByteArray("SELECT count(*) FROM entries WHERE id > ").append(QByteArray::number(newestId)).constData());
            cleared.removed = all - cleared.kept;
            // Zeroing every freed page would write the whole file once more;
            // the VACUUM below leaves no freed page behind.
            work.failed = all < 0 || cleared.kept < 0 || !log.run("PRAGMA secure_delete = 0");
            // A DELETE of every row drops the table's pages at once; one with
            // a condition would visit every row and each of its index entries.
            LogFile::withoutCounting(log.handle(), [&](std::optional<qint64>) -> std::optional<qint64> {
                const QByteArray keep = QByteArray("CREATE TEMP TABLE kept_entries AS SELECT * FROM "
                                                   "entries WHERE id > ")
                                            .append(QByteArray::number(newestId));
                work.failed = work.failed || (cleared.kept > 0 && !log.run(keep.constData()))
                    || !log.run("DELETE FROM entries")
                    || (cleared.kept > 0
                        && (!log.run("INSERT INTO entries SELECT * FROM temp.kept_entries")
                            || !log.run("DROP TABLE temp.kept_entries")));
                return work.failed ? std::nullopt : std::optional<qint64>(cleared.kept);
            });
            if (work.failed)
                return {};
            work.after = [&] { done = true; };
            if (!copy)
                return {};
            // Committed only once the copy is whole and on disk; one that
            // read the log before the lock and missed a change since is
            // made again.
            copy->wait(stillGoing(work));
            if (!work.stopAsked && copy->made() && !copy->current()) {
                copy->start();
                copy->wait(stillGoing(work));
            }
            if (work.stopAsked)
                return {};
            if (!copy->current())
                return refusal = safetyCopyRefusal(*copy).error;
            return {};
        }));
    if (m_fileId && m_checkedId != m_fileId)
        checkLaterFor(*m_fileId);
    if (!refusal.isEmpty())   // told as the copy's own failure, not the clear's
        return LogStatus{refusal, out.notice};
    if (!out.ok())
        return out;
    if (!done)   // stopped by the user
        return LogStatus{QStringLiteral("The copy was stopped, so nothing was changed."), out.notice};
    if (copy) {
        copy->keep();
        removeOlderCopies(filePath(), copy->path(), kBeforeClear);
    }
    // The file gives its space back (if another Tidewell is reading, later)
    // once the command is done: shrinking a large file on disk takes a
    // moment nobody needs to wait for.
    m_givingSpaceBack = std::jthread([path = filePath()] {
        Side side(path, SQLITE_OPEN_READWRITE);
        side.run("VACUUM");
        side.run("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    out.value = cleared;
    emit reset();
    return out;
}

LogStatus TestLog::attachedTransaction(const QString &attach, const QString &failedAction,
                                       const std::function<LogStatus()> &body)
{
    for (int attempt = 0;; ++attempt) {
        if (LogStatus st = ensureOpen(Need::Write, true); !st.ok()) {
            st.error = failedAction + QStringLiteral("\n\n") + st.error;
            return st;
        }
        QSqlQuery q(db());
        if (!attach.isEmpty()) {
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS incoming"));
            q.addBindValue(attach);
            if (!q.exec())
                return failed(failedAction, q.lastError());
        }
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            const LogStatus st = failed(failedAction, q.lastError());
            if (!attach.isEmpty() && QSqlDatabase::contains(m_connectionName))
                QSqlQuery(db()).exec(QStringLiteral("DETACH DATABASE incoming"));
            return st;
        }
        // As writeTransaction: only to the file at the log's path now.
        if (m_file.identity() == m_fileId)
            break;
        q.exec(QStringLiteral("ROLLBACK"));
        closeConnection();
        if (attempt > 0)
            return {failedAction + QStringLiteral("\n\nThe log file keeps being replaced while "
                                                  "it is in use."),
                    {}};
    }
    LogFile::keepCounterWhole(LogFile::handleOf(db()));
    LogStatus result = body();
    if (result.ok()) {
        QSqlQuery commit(db());
        if (!commit.exec(QStringLiteral("COMMIT")))
            result = failed(failedAction, commit.lastError());
    }
    if (QSqlDatabase::contains(m_connectionName)) {
        if (!result.ok())
            QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        if (!attach.isEmpty())
            QSqlQuery(db()).exec(QStringLiteral("DETACH DATABASE incoming"));
    }
    return result;
}

LogStatus TestLog::sideTransaction(const QString &attach, const QString &failedAction,
                                   const LogKeepGoing &keepGoing,
                                   const std::function<QString(SideWork &)> &body)
{
    if (LogStatus st = ensureOpen(Need::Write, true); !st.ok()) {
        st.error = failedAction + QStringLiteral("\n\n") + st.error;
        return st;
    }
    const std::optional<LogFile::Identity> expected = m_fileId;
    // The transaction runs on a connection of its own, which may work off
    // this thread; the log's own connection stays out of it meanwhile.
    Side log(filePath(), SQLITE_OPEN_READWRITE);
    SideWork work(log);
    QString refusal;
    // A stop asked while the commit runs is too late: the interrupt would
    // make COMMIT report a failure of a change it may have made.
    std::mutex stopping;
    bool committing = false;
    runOffThread(
        [&] {
            if (!log.run("PRAGMA synchronous = FULL")
                || (!attach.isEmpty() && !log.run("ATTACH DATABASE ? AS incoming", attach))
                || !log.run("BEGIN IMMEDIATE"))
                return;
            // Only to the file at the log's path now, as every write.
            if (m_file.identity() != expected) {
                refusal = QStringLiteral("The log file was replaced while it was in use.");
                log.run("ROLLBACK");
                return;
            }
            LogFile::keepCounterWhole(log.handle());
            refusal = body(work);
            {
                std::lock_guard lock(stopping);
                if (!refusal.isEmpty() || work.stopAsked) {
                    log.run("ROLLBACK");
                    return;
                }
                committing = true;
            }
            if (!work.failed && log.run("COMMIT")) {
                work.committed = true;
                return;
            }
            const Side::Failure why = log.failure();
            log.run("ROLLBACK");
            log.restoreFailure(why);
        },
        keepGoing, [&] {
            std::lock_guard lock(stopping);
            work.stopAsked = true;
            if (!committing)
                log.interrupt();
        });
    if (work.committed) {
        if (work.after)
            work.after();
        return {};
    }
    if (!refusal.isEmpty())
        return {failedAction + QStringLiteral("\n\n") + refusal, {}};
    if (work.stopAsked)
        return {};   // told by the caller's `stopped`
    return failure(failedAction, QSqlError(QString(), log.error(), QSqlError::StatementError,
                                           QString::number(log.code())));
}

LogResult<LogRestored> TestLog::restoreFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The log was not restored from %1.")
                                     .arg(shown(backup.source()));
    LogRestored restored;
    qint64 replaced = 0;
    bool stopped = true;
    LogResult<LogRestored> out = withNotice(sideTransaction(
        backup.copy(), failedAction, keepGoing, [&](SideWork &work) -> QString {
            // The write lock is held: what is kept is exactly what is
            // replaced, and no other Tidewell can add to it meanwhile.
            restored.keptPath = safetyCopyPath(kBeforeRestore);
            if (const LogStatus kept = keepSafetyCopy(restored.keptPath, kBeforeRestore); !kept.ok())
                return kept.error;
            // Stopped during the copy, when no statement was there to interrupt.
            if (work.stopAsked)
                return {};
            Side &log = work.side;
            replaced = log.value("SELECT count(*) FROM main.entries");
            // As Clear Log: the old pages are reused or given back, not zeroed.
            // Without the counter's triggers, as Clear Log: SQLite drops the
            // table's pages at once only when no delete trigger is there.
            LogFile::withoutCounting(log.handle(), [&](std::optional<qint64>) {
                work.failed = replaced < 0 || !log.run("PRAGMA secure_delete = 0")
                    || !log.run("DELETE FROM main.entries")
                    || !log.run("INSERT INTO main.entries (id, tested_at, ph, temp, calcium, "
                                "alkalinity, ph_value, temp_value, calcium_value, alkalinity_value, "
                                "comment) SELECT id, tested_at, ph, temp, calcium, alkalinity, "
                                "ph_value, temp_value, calcium_value, alkalinity_value, comment FROM "
                                "incoming.entries ORDER BY id")
                    || (restored.entries = log.value("SELECT count(*) FROM main.entries")) < 0;
                return work.failed ? std::nullopt : std::optional<qint64>(restored.entries);
            });
            work.after = [&] {
                stopped = false;
                log.run("DETACH DATABASE incoming");
                // A log much smaller than the one replaced gives the space
                // back; one about as large reuses it, without writing it again.
                if (restored.entries < replaced / 2)
                    log.run("VACUUM");
                log.run("PRAGMA wal_checkpoint(TRUNCATE)");
            };
            return {};
        }));
    if (!out.ok())
        return out;
    out.value = restored;
    out.value.stopped = stopped;
    if (!stopped)
        emit reset();
    return out;
}

LogResult<LogImported> TestLog::importInto(const QString &attach, const std::vector<ImportedRow> *rows,
                                           const QString &failedAction, const LogKeepGoing &keepGoing)
{
    LogImported imported;
    imported.stopped = true;
    LogResult<LogImported> out = withNotice(sideTransaction(
        attach, failedAction, keepGoing, [&](SideWork &work) -> QString {
            Side &log = work.side;
            if (rows) {
                if (QString refused = fillIncomingRows(work, *rows); !refused.isEmpty() || work.failed)
                    return refused;
            }
            const char *table = rows ? "temp.incoming_rows" : "incoming.entries";
            const qint64 newestBefore = log.value("SELECT coalesce(max(id), 0) FROM main.entries");
            const qint64 offered = log.value(QByteArray("SELECT count(*) FROM ").append(table).constData());
            // Equal to an entry the log held before this import: entries
            // repeated within the file itself are all added, as they were there.
            const QByteArray insert =
                QStringLiteral("INSERT INTO main.entries (%1) SELECT %1 FROM %2 AS i WHERE NOT EXISTS "
                               "(SELECT 1 FROM main.entries AS m WHERE m.tested_at = i.tested_at AND "
                               "m.id <= %3 AND m.ph = i.ph AND m.temp = i.temp AND m.calcium = "
                               "i.calcium AND m.alkalinity = i.alkalinity AND m.comment = i.comment) "
                               "ORDER BY i.tested_at, i.rowid")
                    .arg(QLatin1String(kEntryColumnsNoId), QLatin1String(table))
                    .arg(newestBefore)
                    .toUtf8();
            LogFile::withoutCounting(log.handle(), [&](std::optional<qint64> before) {
                work.failed = newestBefore < 0 || offered < 0 || !log.run(insert.constData());
                imported.added = log.changes();
                return work.failed ? std::nullopt
                                   : std::optional<qint64>(before.value_or(0) + imported.added);
            });
            imported.alreadyThere = offered - imported.added;
            work.after = [&] { imported.stopped = false; };
            return {};
        }));
    if (!out.ok())
        return out;
    out.value = imported;
    if (imported.added > 0 && !imported.stopped)
        emit reset();
    return out;
}

LogResult<LogImported> TestLog::importFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    return importInto(backup.copy(), nullptr,
                      QStringLiteral("Nothing was imported from %1.").arg(shown(backup.source())),
                      keepGoing);
}

LogResult<LogImported> TestLog::importRows(const std::vector<ImportedRow> &rows, const LogKeepGoing &keepGoing)
{
    return importInto({}, &rows, QStringLiteral("Nothing was imported."), keepGoing);
}

LogStatus TestLog::putBack(const LogEntry &before)
{
    const QString failedAction = QStringLiteral("The change could not be undone.");
    bool wasThere = false;
    LogStatus st = withNotice(attachedTransaction({}, failedAction, [&]() -> LogStatus {
        LogResult<std::optional<LogEntry>> now = entryNow(before.id, failedAction);
        if (!now.ok())
            return now;
        wasThere = now.value.has_value();
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(kCopiedColumns)));
        q.bindValue(0, before.id);
        // The stored time as it was read: whole seconds, UTC.
        q.bindValue(1, before.testedAt.toUTC().toString(Qt::ISODate));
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
