#include "TestLog.h"

#include "core/LooseValue.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw {

namespace {

// Schema versions this program knows (PRAGMA user_version). A later version
// migrates from these; a file with a higher one is left alone.
constexpr int kSchemaVersion = 1;

// SQLite's primary result codes, as the driver reports them.
enum SqliteCode {
    kPerm = 3, kBusy = 5, kLocked = 6, kReadOnly = 8, kIoErr = 10, kCorrupt = 11, kFull = 13,
    kCantOpen = 14, kNotADb = 26
};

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
    "PRAGMA user_version = 1",
};

const QStringList kRequiredColumns{"id", "tested_at", "ph", "temp", "calcium", "alkalinity",
                                   "ph_value", "temp_value", "calcium_value",
                                   "alkalinity_value", "comment"};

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

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

// A null QString binds as SQL NULL; an absent comment is the empty text.
QString textOf(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString isoUtc(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODate);
}

LogEntry readEntry(const QSqlQuery &q)
{
    LogEntry e;
    e.id = q.value(0).toLongLong();
    e.testedAt = QDateTime::fromString(q.value(1).toString(), Qt::ISODate).toUTC();
    e.readings = {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                  q.value(5).toString()};
    e.comment = q.value(6).toString();
    return e;
}

// Readings are kept as typed; their numbers only order the list.
std::optional<double> readingValue(const QString &text)
{
    return parseNumber(text.toStdString());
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

QString where(const QString &path)
{
    return QStringLiteral("\n\nLog file: %1").arg(QDir::toNativeSeparators(path));
}

} // namespace

std::optional<TestLog::FileId> TestLog::fileIdOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

QString TestLog::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/tidewell-log.sqlite");
}

TestLog::TestLog(QString filePath, QObject *parent) : TestLog(std::move(filePath), Options{}, parent)
{
}

TestLog::TestLog(QString filePath, Options options, QObject *parent)
    : QObject(parent), m_path(QFileInfo(filePath).absoluteFilePath()), m_options(options)
{
    static std::atomic<quint64> serial{0};
    m_connection = QStringLiteral("tidewell-log-%1").arg(++serial);
}

TestLog::~TestLog()
{
    closeConnection();
}

QSqlDatabase TestLog::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

void TestLog::closeConnection()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase d = db();
            d.close();
        }
        // No handle to the connection may outlive this point.
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_state = State::Closed;
}

LogStatus TestLog::openConnection(bool readOnly)
{
    closeConnection();
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        d.setDatabaseName(m_path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_options.busyTimeoutMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        d.setConnectOptions(options);
        if (d.open())
            return {};
    }
    const QSqlError error = db().lastError();
    closeConnection();
    return failure(QStringLiteral("The test log could not be opened."), error.driverText()
                       + QLatin1Char(' ') + error.databaseText(), primaryCode(error));
}

LogStatus TestLog::failure(const QString &failedAction, const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    return failure(failedAction, error.databaseText(), primaryCode(error));
}

LogStatus TestLog::failure(const QString &failedAction, const QString &driverText, int code)
{
    QString reason;
    switch (code) {
    case kFull:
        reason = QStringLiteral("There is not enough free space on the disk.");
        break;
    case kBusy:
    case kLocked:
        reason = QStringLiteral("Another Tidewell window kept the log busy for more than %1 "
                                "seconds. Please try again.")
                     .arg(m_options.busyTimeoutMs / 1000.0);
        break;
    case kPerm:
    case kReadOnly:
    case kCantOpen:
        reason = QStringLiteral("The log file or its folder cannot be written (%1).")
                     .arg(driverText.trimmed());
        break;
    case kIoErr:
        reason = QStringLiteral("The disk reported an error while writing; it may be full "
                                "or failing (%1).")
                     .arg(driverText.trimmed());
        break;
    case kCorrupt:
    case kNotADb:
        // The next call inspects the file afresh and moves it aside.
        closeConnection();
        m_checked = false;
        m_suspect = true;
        reason = QStringLiteral("The log file is damaged (%1). It will be set aside the next "
                                "time the log is used.")
                     .arg(driverText.trimmed());
        break;
    default:
        reason = driverText.trimmed();
        break;
    }
    return {failedAction + QStringLiteral("\n\n") + reason + where(m_path), {}};
}

LogStatus TestLog::withNotice(LogStatus status)
{
    status.notice = std::exchange(m_notice, {});
    return status;
}

LogStatus TestLog::ensureOpen(Access access)
{
    if (m_state == State::ReadOnlyNewer) {
        if (access == Access::Read)
            return {};
        return {QStringLiteral("The test log was written by a newer version of Tidewell, so "
                               "this version leaves it unchanged. It can still be viewed and "
                               "printed.")
                    + where(m_path),
                {}};
    }
    if (m_state == State::ReadWrite && (access == Access::Read || m_checked))
        return {};

    Verdict verdict = Verdict::Sound;
    QString why;
    if (m_state == State::ReadWrite) {
        // Opened for reading earlier; check it before its first write.
        closeConnection();
    } else if (!QFileInfo::exists(m_path)) {
        if (access == Access::Read)
            return {};   // nothing to show; the file is made by the first write
        const LogStatus made = prepareReadWrite(true);
        m_checked = made.ok();
        return made;
    }
    if (LogStatus st = inspectExisting(access, verdict, why); !st.ok())
        return st;

    switch (verdict) {
    case Verdict::Newer:
        m_state = State::ReadOnlyNewer;
        return ensureOpen(access);
    case Verdict::Damaged: {
        if (LogStatus st = moveAside(why); !st.ok())
            return st;
        emit reset();
        if (access == Access::Read)
            return {};
        const LogStatus made = prepareReadWrite(true);
        m_checked = made.ok();
        return made;
    }
    case Verdict::Empty:
    case Verdict::Sound:
        break;
    }
    const LogStatus opened = prepareReadWrite(false);
    if (opened.ok() && access == Access::Write)
        m_checked = true;
    return opened;
}

LogStatus TestLog::inspectExisting(Access access, Verdict &verdict, QString &why)
{
    // Read-only, so a file this program must not change is not changed.
    if (LogStatus st = openConnection(true); !st.ok())
        return st;
    const QString readFailed = QStringLiteral("The test log could not be read.");
    auto damaged = [&](const QString &reason) {
        closeConnection();
        verdict = Verdict::Damaged;
        why = reason;
        return LogStatus{};
    };
    auto unreadable = [&](const QSqlQuery &q) {
        const int code = primaryCode(q.lastError());
        if (code == kNotADb || code == kCorrupt)
            return damaged(QStringLiteral("it is not a Tidewell log or it is damaged (%1)")
                               .arg(q.lastError().databaseText()));
        LogStatus st = failure(readFailed, q);
        closeConnection();
        return st;
    };

    QSqlQuery q(db());
    // One snapshot for every look, or another Tidewell making the file at
    // this moment could show its tables here but not yet its version.
    if (!q.exec(QStringLiteral("BEGIN")))
        return unreadable(q);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return unreadable(q);
    const int version = q.value(0).toInt();
    q.finish();
    if (version > kSchemaVersion) {
        q.exec(QStringLiteral("ROLLBACK"));
        verdict = Verdict::Newer;   // the read-only connection stays open
        m_state = State::ReadOnlyNewer;
        return {};
    }
    if (access == Access::Write || std::exchange(m_suspect, false)) {
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return unreadable(q);
        const QString result = q.value(0).toString();
        q.finish();
        if (result != QLatin1String("ok"))
            return damaged(QStringLiteral("it failed its consistency check (%1)").arg(result));
    }
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                               "NOT LIKE 'sqlite_%'")))
        return unreadable(q);
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    q.finish();
    if (version == 0) {
        closeConnection();
        if (!tables.isEmpty())
            return damaged(QStringLiteral("it is a database of another program"));
        verdict = Verdict::Empty;   // a new file, or one whose creation was cut short
        return {};
    }
    if (!q.exec(QStringLiteral("PRAGMA table_info(entries)")))
        return unreadable(q);
    QStringList columns;
    while (q.next())
        columns << q.value(1).toString();
    q.finish();
    for (const QString &c : kRequiredColumns)
        if (!columns.contains(c))
            return damaged(QStringLiteral("its table of entries is missing or incomplete"));
    closeConnection();
    verdict = Verdict::Sound;
    return {};
}

LogStatus TestLog::moveAside(const QString &why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal"));
         ++n)
        aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!renameNoReplace(m_path, aside)) {
        return {QStringLiteral("The test log cannot be used: %1. It could not be set aside "
                               "under a new name (%2), so it was left as it is and nothing "
                               "was changed.")
                        .arg(why, QString::fromLocal8Bit(std::strerror(errno)))
                    + where(m_path),
                {}};
    }
    // Its journal files go with it, named so that SQLite still pairs them.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(from))
            renameNoReplace(from, aside + QLatin1String(suffix));
    }
    syncFolder(QFileInfo(m_path).absolutePath());
    m_notice = QStringLiteral("The test log could not be used: %1.\n\nIt has been kept, "
                              "unchanged, under a new name:\n%2\n\nA new, empty test log is "
                              "kept from now on at:\n%3")
                   .arg(why, QDir::toNativeSeparators(aside), QDir::toNativeSeparators(m_path));
    return {};
}

LogStatus TestLog::prepareReadWrite(bool createFolder)
{
    const QString failed = QStringLiteral("The test log could not be opened for writing.");
    const QString folder = QFileInfo(m_path).absolutePath();
    if (createFolder && !QDir().mkpath(folder)) {
        return {failed
                    + QStringLiteral("\n\nThe folder %1 cannot be created.")
                          .arg(QDir::toNativeSeparators(folder))
                    + where(m_path),
                {}};
    }
    const bool isNew = !QFileInfo::exists(m_path);
    if (LogStatus st = openConnection(false); !st.ok())
        return st;

    LogStatus result;
    {
        QSqlQuery q(db());
        // WAL: readers never block the writer, and a commit is one append
        // to the journal, synced (FULL) before it returns.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) {
            result = failure(failed, q);
        } else if (q.finish(); !q.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
            result = failure(failed, q);
        } else if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            result = failure(failed, q);
        } else {
            int version = -1;
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
            q.finish();
            bool done = version >= 0;
            if (version == 0)
                for (const char *statement : kCreateSchema)
                    if (!(done = q.exec(QString::fromLatin1(statement))))
                        break;
            if (done && version > kSchemaVersion) {
                result = {failed + QStringLiteral("\n\nA newer version of Tidewell has just "
                                                  "taken the log over.")
                              + where(m_path),
                          {}};
                done = false;
            } else if (!done) {
                result = failure(failed, q);
            }
            if (done && !q.exec(QStringLiteral("COMMIT")))
                result = failure(failed, q);
            if (!result.ok())
                QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        }
    }
    if (!result.ok()) {
        closeConnection();
        return result;
    }
    if (isNew)
        syncFolder(folder);
    m_fileId = fileIdOf(m_path);
    m_state = State::ReadWrite;
    return {};
}

template <typename Body>
LogStatus TestLog::writeTransaction(const QString &failedAction, Body &&body)
{
    for (int attempt = 0;; ++attempt) {
        if (LogStatus st = ensureOpen(Access::Write); !st.ok()) {
            st.error = failedAction + QStringLiteral("\n\n") + st.error;
            return st;
        }
        QSqlQuery begin(db());
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return failure(failedAction, begin);
        // Another Tidewell may have set the file aside (or the user put a
        // backup in its place) since it was opened: write to the file that
        // is there now, never to one that is gone from the folder.
        if (fileIdOf(m_path) == m_fileId)
            break;
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        closeConnection();
        m_checked = false;
        if (attempt > 0)
            return {failedAction
                        + QStringLiteral("\n\nThe log file keeps being replaced while it is in use.")
                        + where(m_path),
                    {}};
    }
    LogStatus result = body();
    if (result.ok()) {
        QSqlQuery commit(db());
        if (!commit.exec(QStringLiteral("COMMIT")))
            result = failure(failedAction, commit);
    }
    // After a failed statement or commit nothing of the change may stay.
    if (!result.ok() && QSqlDatabase::contains(m_connection))
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return result;
}

LogStatus TestLog::openForReading()
{
    return withNotice(ensureOpen(Access::Read));
}

LogStatus TestLog::openForWriting()
{
    return withNotice(ensureOpen(Access::Write));
}

LogResult<qint64> TestLog::append(const LogReadings &readings, const QString &comment,
                                  const QDateTime &testedAt)
{
    LogEntry e;
    e.testedAt = testedAt.isValid() ? testedAt : QDateTime::currentDateTimeUtc();
    e.readings = readings;
    e.comment = comment;
    LogResult<qint64> out;
    static_cast<LogStatus &>(out) = withNotice(
        writeTransaction(QStringLiteral("The test was not added to the log."), [&]() -> LogStatus {
            QSqlQuery q(db());
            q.prepare(QStringLiteral(
                "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
                "temp_value, calcium_value, alkalinity_value, comment) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            q.addBindValue(isoUtc(e.testedAt));
            const QString texts[] = {e.readings.ph.trimmed(), e.readings.temp.trimmed(),
                                     e.readings.calcium.trimmed(),
                                     e.readings.alkalinity.trimmed()};
            std::optional<double> values[4];
            for (int i = 0; i < 4; ++i) {
                values[i] = readingValue(texts[i]);
                if (!values[i])
                    return {QStringLiteral("The test was not added to the log.\n\nThe reading "
                                           "\"%1\" is not a number.")
                                .arg(texts[i]),
                            {}};
                q.addBindValue(texts[i]);
            }
            for (const auto &v : values)
                q.addBindValue(*v);
            q.addBindValue(textOf(e.comment));
            if (!q.exec())
                return failure(QStringLiteral("The test was not added to the log."), q);
            out.value = q.lastInsertId().toLongLong();
            return {};
        }));
    if (out.ok())
        emit entryAdded(out.value);
    return out;
}

LogResult<int> TestLog::appendAll(const QList<LogEntry> &entries)
{
    LogResult<int> out;
    const QString failed = QStringLiteral("The entries were not added to the log.");
    static_cast<LogStatus &>(out) = withNotice(writeTransaction(failed, [&]() -> LogStatus {
        QSqlQuery q(db());
        q.prepare(QStringLiteral(
            "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
            "temp_value, calcium_value, alkalinity_value, comment) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const LogEntry &e : entries) {
            const QString texts[] = {e.readings.ph.trimmed(), e.readings.temp.trimmed(),
                                     e.readings.calcium.trimmed(),
                                     e.readings.alkalinity.trimmed()};
            q.bindValue(0, isoUtc(e.testedAt.isValid() ? e.testedAt
                                                       : QDateTime::currentDateTimeUtc()));
            for (int i = 0; i < 4; ++i) {
                const auto value = readingValue(texts[i]);
                if (!value)
                    return {failed
                                + QStringLiteral("\n\nThe reading \"%1\" is not a number.")
                                      .arg(texts[i]),
                            {}};
                q.bindValue(1 + i, texts[i]);
                q.bindValue(5 + i, *value);
            }
            q.bindValue(9, textOf(e.comment));
            if (!q.exec())
                return failure(failed, q);
            ++out.value;
        }
        return {};
    }));
    if (out.ok())
        emit reset();
    return out;
}

LogStatus TestLog::updateComment(qint64 id, const QString &comment)
{
    const QString failed = QStringLiteral("The comment was not saved.");
    LogStatus st = withNotice(writeTransaction(failed, [&]() -> LogStatus {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE entries SET comment = ? WHERE id = ?"));
        q.addBindValue(textOf(comment));
        q.addBindValue(id);
        if (!q.exec())
            return failure(failed, q);
        if (q.numRowsAffected() != 1)
            return {failed
                        + QStringLiteral("\n\nThe entry is no longer in the log; it may have "
                                         "been deleted in another Tidewell window.")
                        + where(m_path),
                    {}};
        return {};
    }));
    if (st.ok())
        emit entryChanged(id);
    return st;
}

LogStatus TestLog::remove(qint64 id)
{
    const QString failed = QStringLiteral("The entry was not deleted.");
    LogStatus st = withNotice(writeTransaction(failed, [&]() -> LogStatus {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return failure(failed, q);
        return {};   // already gone is as good as deleted
    }));
    if (st.ok())
        emit entryRemoved(id);
    return st;
}

LogResult<qint64> TestLog::clear()
{
    LogResult<qint64> out;
    const QString failed = QStringLiteral("The log was not cleared.");
    static_cast<LogStatus &>(out) = withNotice(writeTransaction(failed, [&]() -> LogStatus {
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("DELETE FROM entries")))
            return failure(failed, q);
        out.value = q.numRowsAffected();
        return {};
    }));
    if (out.ok())
        emit reset();
    return out;
}

LogResult<qint64> TestLog::count()
{
    LogResult<qint64> out;
    static_cast<LogStatus &>(out) = openForReading();
    if (!out.ok() || m_state == State::Closed)
        return out;   // no file yet: an empty log
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM entries")) || !q.next()) {
        const LogStatus st = failure(QStringLiteral("The test log could not be read."), q);
        out.error = st.error;
        return out;
    }
    out.value = q.value(0).toLongLong();
    return out;
}

LogResult<LogEntry> TestLog::entry(qint64 id)
{
    LogResult<LogEntry> out;
    static_cast<LogStatus &>(out) = openForReading();
    const QString failed = QStringLiteral("The test log could not be read.");
    if (!out.ok())
        return out;
    if (m_state != State::Closed) {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT %1 FROM entries WHERE id = ?")
                      .arg(QLatin1String(kEntryColumns)));
        q.addBindValue(id);
        if (!q.exec()) {
            out.error = failure(failed, q).error;
            return out;
        }
        if (q.next()) {
            out.value = readEntry(q);
            return out;
        }
    }
    out.error = failed + QStringLiteral("\n\nThe entry is no longer in the log.") + where(m_path);
    return out;
}

LogResult<QList<LogEntry>> TestLog::entries(const LogSort &sort)
{
    LogResult<QList<LogEntry>> out;
    static_cast<LogStatus &>(out) = openForReading();
    if (!out.ok() || m_state == State::Closed)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM entries").arg(QLatin1String(kEntryColumns))
                + orderBy(sort))) {
        out.error = failure(QStringLiteral("The test log could not be read."), q).error;
        return out;
    }
    while (q.next())
        out.value.append(readEntry(q));
    return out;
}

LogResult<LogPage> TestLog::page(const LogSort &sort, const std::optional<LogCursor> &after,
                                 int limit, int previewChars)
{
    LogResult<LogPage> out;
    static_cast<LogStatus &>(out) = openForReading();
    if (!out.ok() || m_state == State::Closed)
        return out;
    const QString key = sortKey(sort.column);
    const QString comment = previewChars >= 0
        ? QStringLiteral("substr(comment, 1, %1)").arg(previewChars)
        : QStringLiteral("comment");
    QString sql = QStringLiteral("SELECT id, tested_at, ph, temp, calcium, alkalinity, %1, "
                                 "length(comment), %2 FROM entries")
                      .arg(comment, key.section(QLatin1Char(' '), 0, 0));
    if (after) {
        sql += QStringLiteral(" WHERE (%1, id) %2 (?, ?)")
                   .arg(key, sort.order == Qt::AscendingOrder ? QStringLiteral(">")
                                                              : QStringLiteral("<"));
    }
    sql += orderBy(sort) + QStringLiteral(" LIMIT ?");

    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(sql);
    if (after) {
        q.addBindValue(after->key);
        q.addBindValue(after->id);
    }
    q.addBindValue(limit + 1);
    if (!q.exec()) {
        out.error = failure(QStringLiteral("The test log could not be read."), q).error;
        return out;
    }
    out.value.atEnd = true;
    while (q.next()) {
        if (out.value.entries.size() == limit) {
            out.value.atEnd = false;
            break;
        }
        LogEntry e = readEntry(q);
        e.commentComplete = previewChars < 0 || q.value(7).toLongLong() <= previewChars;
        out.value.entries.append(e);
        out.value.last = {q.value(8), e.id};
    }
    // A finished statement holds no snapshot of the file.
    q.finish();
    return out;
}

} // namespace tw
