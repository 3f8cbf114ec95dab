/*
 * Keeps water test entries in one SQLite file and serves them sorted, in pages, by time span or
 * one by one, over a Qt connection opened on demand. Reads go through ensureOpen and find an empty
 * log where there is no file. Writes hand a body to writeTransaction, which opens the file, takes
 * the write lock, makes sure it is still the file in the folder, and commits or rolls back. The
 * signals about entries follow the commit. What is known of the file (its identity, whether it is
 * suspect, checked or read-only) is kept between calls and decides how the next open goes.
 */
#include "log/TestLog.h"

#include "core/LooseValue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <limits>
#include <utility>

namespace tw {

namespace {

// A file up to this size is checked whole before its first write of a run
// (a few milliseconds); a larger one is checked off the interface thread.
constexpr qint64 kCheckAtOnceBytes = 8 * 1024 * 1024;

// SQLite's primary result codes, as the driver reports them.
enum SqliteCode {
    // These are compared with codes that have gone through primaryCode, since SQLite may report an
    // extended code whose low byte is the primary one.
    kPerm = 3, kBusy = 5, kLocked = 6, kReadOnly = 8, kIoErr = 10, kCorrupt = 11, kFull = 13,
    kCantOpen = 14, kNotADb = 26
};

// readEntry takes these by position, 0 to 6, so a change of order here has to be made there and in
// rowColumns too.
const char *const kEntryColumns = "id, tested_at, ph, temp, calcium, alkalinity, comment";

const QString kReadFailed = QStringLiteral("The test log could not be read.");

// Readings sort by their number columns, because as text "10" would come before "9". The comment's
// key carries its collation with it, so a caller that needs the bare column name cuts the key at
// its first space.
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

// The id, in the same direction, breaks ties between equal keys. That makes the order total, so a
// page that starts after a cursor neither repeats nor skips entries that share a key. Ph ascending
// gives " ORDER BY ph_value ASC, id ASC".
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
    // A negative previewChars asks for the whole comment. SQLite's substr and length both count
    // characters, which lets readRows compare the length with previewChars.
    const QString comment = previewChars >= 0
        ? QStringLiteral("substr(comment, 1, %1)").arg(previewChars)
        : QStringLiteral("comment");
    // Cutting at the first space turns "comment COLLATE NOCASE" into "comment". The length ends up
    // as column 7 and the key as column 8, where readRows looks for them.
    return QStringLiteral("id, tested_at, ph, temp, calcium, alkalinity, %1, length(comment), %2")
        .arg(comment, sortKey(sort.column).section(QLatin1Char(' '), 0, 0));
}

int primaryCode(const QSqlError &error)
{
    // The low byte is the primary code: 522, an extended read error, gives 522 & 0xff = 10, which
    // is kIoErr. An error without a number gives 0 and matches none of the codes.
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isDamage(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == kCorrupt || code == kNotADb;
}

// A null QString binds as SQL NULL; an absent comment is the empty text.
QString nonNullText(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// Writes whole seconds with a closing Z, in one fixed width for four-digit years. Comparing such
// texts therefore compares the times, which the ranges on tested_at and its min and max depend on.
QString isoUtc(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODate);
}

// The query has to stand on a row that begins with the columns of kEntryColumns. Whether the
// comment is whole is not settled here but in readRows, which knows the preview length.
LogEntry readEntry(const QSqlQuery &q)
{
    LogEntry e;
    e.id = q.value(0).toLongLong();
    e.testedAt = parseStoredTime(q.value(1).toString());
    e.readings = {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                  q.value(5).toString()};
    e.comment = q.value(6).toString();
    return e;
}

// Readings are kept as typed; their numbers only order the list.
std::optional<double> readingValue(const QString &text)
{
    // Text that does not parse gives no value, and bindReadings then refuses the entry.
    return parseNumber(text.toStdString());
}

// The line naming the log file under every message about it.
QString logFileLine(const QString &path)
{
    return QStringLiteral("\n\nLog file: %1").arg(QDir::toNativeSeparators(path));
}

LogStatus errorAbout(const QString &path, const QString &text)
{
    return {text + logFileLine(path), {}};
}

} // namespace

QString TestLog::defaultPath()
{
    // The XDG rule: a relative path in HOME or XDG_DATA_HOME is ignored.
    const QString home = QFile::decodeName(qgetenv("HOME"));
    // Given to the constructor, this empty path makes ensureOpen answer with the message about the
    // home folder.
    if (home.isEmpty() || QDir::isRelativePath(home))
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString xdgDataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!QStandardPaths::isTestModeEnabled() && !xdgDataHome.isEmpty()
        && QDir::isRelativePath(xdgDataHome)) {
        // Swaps the part of the folder that comes from the relative variable for the standard
        // place under the home folder. With a base of "data" and a folder of "data/Org/App",
        // mid(4) keeps "/Org/App", which is put behind ".local/share". Test mode is left out above
        // because Qt uses folders of its own there.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        folder = home + QStringLiteral("/.local/share") + folder.mid(base.size());
    }
    return folder + QStringLiteral("/tidewell-log.sqlite");
}

TestLog::TestLog(QString filePath, QObject *parent) : TestLog(std::move(filePath), Options{}, parent)
{
}

// Opens nothing yet; the first command does. The path is made absolute so that a later change of
// the working directory cannot lead to another file, and an empty path stays empty for ensureOpen
// to recognise.
TestLog::TestLog(QString filePath, Options options, QObject *parent)
    : QObject(parent),
      m_file(filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath()),
      m_options(options)
{
    // Qt keeps connections in one registry for the whole process, and adding a name twice replaces
    // the first connection. A number for each log keeps two of them apart, and the counter is
    // atomic so that logs made on different threads get different numbers.
    static std::atomic<quint64> serial{0};
    m_connectionName = QStringLiteral("tidewell-log-%1").arg(++serial);
}

TestLog::~TestLog()
{
    // Waited for before anything is closed: that thread works on the same file, and the connection
    // closed below is meant to be the last.
    if (m_givingSpaceBack.joinable())
        m_givingSpaceBack.join();
    // The check's connection first, so that closing the log's own, the
    // last, folds the write-ahead log back into the file.
    m_file.stopBackgroundCheck();
    closeConnection();
}

QSqlDatabase TestLog::db() const
{
    // The false keeps Qt from opening the connection by itself with whatever options it has;
    // opening is left to openConnection. The returned copy is a handle to the shared connection
    // and should not be kept across closeConnection.
    return QSqlDatabase::database(m_connectionName, false);
}

// With no connection registered this only resets the two fields. What is known about the file
// itself, m_suspect and m_checkedId, is left alone, since it outlives a connection.
void TestLog::closeConnection()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The inner block ends the life of this copy before removeDatabase runs.
            QSqlDatabase d = db();
            d.close();
        }
        // No handle to the connection may outlive this point.
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_connection = Connection::None;
    m_writeReady = false;
}

// Replaces whatever connection there was, so queries on the old one must be done with. On success
// m_fileId records which file was opened, and writeTransaction later compares it with the file
// then in the folder. On failure no connection is left.
LogStatus TestLog::openConnection(Connection kind, bool unchanging)
{
    closeConnection();
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        d.setDatabaseName(filePath());
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_options.busyTimeoutMs);
        if (kind == Connection::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        if (unchanging) {
            // A folder no one here may write (a read-only disk): SQLite cannot
            // make the shared-memory file a WAL reader needs, and no one can
            // be writing the file, so it is read as it stands.
            options += QStringLiteral(";QSQLITE_OPEN_URI");
            // Encoding keeps a "?", "#" or "%" in the path from being read as part of the URI's
            // syntax: "a?b" becomes "a%3Fb". Slashes are exempt, as they still have to separate
            // folders.
            d.setDatabaseName(QStringLiteral("file:%1?immutable=1")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(filePath(), "/"))));
        }
        d.setConnectOptions(options);
        if (d.open()) {
            m_connection = kind;
            m_fileId = m_file.identity();
            // This setting belongs to the connection and is not stored in the file, so it is made
            // at each read-write open.
            if (kind == Connection::ReadWrite)
                QSqlQuery(d).exec(QStringLiteral("PRAGMA synchronous = FULL"));
            return {};
        }
    }
    // Copied out before closeConnection, which removes the connection that holds the error.
    const QSqlError error = db().lastError();
    closeConnection();
    return failure(QStringLiteral("The test log could not be opened."), error);
}

// Only words the error and changes no state; failed() is the variant that also reacts to damage.
// The database's own text is preferred, and the driver's stands in when that is blank.
LogStatus TestLog::failure(const QString &failedAction, const QSqlError &error) const
{
    const QString text = error.databaseText().trimmed().isEmpty()
        ? error.driverText().trimmed()
        : error.databaseText().trimmed();
    QString reason;
    switch (primaryCode(error)) {
    case kFull:
        reason = QStringLiteral("There is not enough free space on the disk.");
        break;
    case kBusy:
    case kLocked:
        // The division by 1000.0 keeps fractions: 5000 ms reads as 5 seconds and 2500 ms as 2.5.
        reason = QStringLiteral("Another Tidewell window kept the log busy for more than %1 "
                                "seconds. Please try again.")
                     .arg(m_options.busyTimeoutMs / 1000.0);
        break;
    case kPerm:
    case kReadOnly:
    case kCantOpen:
        reason = QStringLiteral("The log file or its folder cannot be written (%1).").arg(text);
        break;
    case kIoErr:
        reason = QStringLiteral("The disk reported an error while writing; it may be full "
                                "or failing (%1).")
                     .arg(text);
        break;
    case kCorrupt:
    case kNotADb:
        reason = QStringLiteral("The log file is damaged (%1). It will be set aside the next "
                                "time the log is opened.")
                     .arg(text);
        break;
    default:
        reason = text;
        break;
    }
    return errorAbout(filePath(), failedAction + QStringLiteral("\n\n") + reason);
}

// On damage the connection is gone when this returns. Code that wants to roll back afterwards
// therefore first asks whether the connection still exists.
LogStatus TestLog::failed(const QString &failedAction, const QSqlError &error)
{
    if (isDamage(error)) {
        // The next open inspects the file afresh, in full.
        closeConnection();
        // Makes ensureOpen pass over its quick return and openExisting check the file whole,
        // whatever its size.
        m_suspect = true;
    }
    return failure(failedAction, error);
}

LogStatus TestLog::withNotice(LogStatus status)
{
    // The exchange empties m_notice, so the message about a file set aside goes out once, with the
    // first status that passes through here, even a failed one.
    status.notice = std::exchange(m_notice, {});
    return status;
}

LogStatus TestLog::readOnlyRefusal() const
{
    if (m_readOnly == ReadOnlyReason::Newer)
        return errorAbout(filePath(),
                          QStringLiteral("The test log was written by a newer version of "
                                         "Tidewell, so this version leaves it unchanged. It "
                                         "can still be viewed and printed."));
    // The reason is asked for afresh. If the file has become writable since it was opened there is
    // none to give, and the plain "read-only" stands in.
    return errorAbout(filePath(),
                      QStringLiteral("The test log cannot be changed: you may read the log "
                                     "file, but not write it or its folder (%1). It can still "
                                     "be viewed, printed and exported.")
                          .arg(m_file.whyNotWritable().value_or(QStringLiteral("read-only"))));
}

// Success does not promise a connection: for a read with no file, or an empty one, m_connection
// stays None, and readers have to test for that before they query. mayMoveAside is false for the
// reads that fill lists, so a damaged file is then reported and not replaced by an empty one.
LogStatus TestLog::ensureOpen(Need need, bool mayMoveAside)
{
    if (filePath().isEmpty())
        return {QStringLiteral("No place for the test log is known: the home folder is not set "
                               "(the HOME variable is empty or not a full path), so Tidewell "
                               "cannot tell where to keep the log."),
                {}};
    // The quick way for an open log. A write on a connection opened for reading gets past all
    // three returns and reopens the file below.
    if (m_connection != Connection::None && !m_suspect) {
        if (need == Need::Read)
            return {};
        if (isReadOnly())
            return readOnlyRefusal();
        if (m_writeReady)
            return {};
    }
    if (m_file.isFolder()) {
        closeConnection();
        return errorAbout(filePath(),
                          QStringLiteral("A folder is in the way: where the log file belongs "
                                         "there is a folder of the same name. Tidewell keeps "
                                         "the log there once that folder is moved or renamed."));
    }
    if (!m_file.exists()) {
        closeConnection();
        // A reason to refuse writing belonged to the file that is gone; a new file starts without
        // one.
        m_readOnly = ReadOnlyReason::None;
        if (need == Need::Read)
            return {};   // nothing to show; the file is made by the first write
        if (LogStatus made = m_file.create(); !made.ok())
            return errorAbout(filePath(),
                              QStringLiteral("The test log could not be opened for writing.\n\n")
                                  + made.error);
    }
    return openExisting(need, mayMoveAside);
}

// Opens a file known to exist, inspects it and acts on the verdict. It opens read-write only when
// that is needed and possible, and can end on a different connection from the one it began with.
LogStatus TestLog::openExisting(Need need, bool mayMoveAside)
{
    const std::optional<QString> notWritable = m_file.whyNotWritable();
    // Decided anew at each open, so a change of permissions is noticed. Newer is set only further
    // down, once the file has been read.
    m_readOnly = notWritable ? ReadOnlyReason::NotWritable : ReadOnlyReason::None;
    // Reading never waits for a writer: WAL readers don't block. A hot
    // journal left by a crash is rolled back by a read-write open alone.
    const bool readWrite = !notWritable && (need == Need::Write || m_file.hasRollbackJournal());
    if (LogStatus st = openConnection(readWrite ? Connection::ReadWrite : Connection::ReadOnly);
        !st.ok())
        return st;

    const std::optional<LogFile::Identity> id = m_fileId;
    // A suspect file is checked whole for reads as well as writes. Otherwise the full check comes
    // before a write, for a file not yet checked and of 8 MiB or less: one of 5 MiB is checked
    // here, one of 20 MiB is left to checkLaterFor.
    const bool checkNow = m_suspect
        || (need == Need::Write && readWrite && id && m_checkedId != id
            && m_file.size() <= kCheckAtOnceBytes);
    LogFile::Inspection inspection = LogFile::inspect(db(), checkNow);
    // The second try, as an unchanging file, is made only when there is no write-ahead log. Such a
    // read ignores that journal, so commits still waiting in it would be missing from the list.
    if (inspection.readError && !readWrite && notWritable && !m_file.hasWriteAheadLog()
        && (primaryCode(*inspection.readError) == kReadOnly
            || primaryCode(*inspection.readError) == kCantOpen)) {
        if (LogStatus st = openConnection(Connection::ReadOnly, true); !st.ok())
            return st;
        inspection = LogFile::inspect(db(), checkNow);
    }
    if (inspection.readError) {
        const LogStatus st = failure(kReadFailed, *inspection.readError);
        closeConnection();
        return st;
    }
    // Any verdict but Damaged clears the suspicion, and remembering the identity spares the same
    // file another full check. A file put in its place has another identity and is checked again.
    if (checkNow && inspection.verdict != LogFile::Verdict::Damaged) {
        m_suspect = false;
        m_checkedId = id;
    }

    switch (inspection.verdict) {
    case LogFile::Verdict::Damaged: {
        closeConnection();
        if (!mayMoveAside) {
            // Keeps the finding for the next open that may set the file aside; until then reads go
            // on reporting the damage.
            m_suspect = true;
            return errorAbout(filePath(),
                              kReadFailed
                                  + QStringLiteral("\n\nThe log file is damaged: %1. It will be "
                                                   "set aside the next time the log is opened.")
                                        .arg(inspection.why));
        }
        if (LogStatus st = moveAside(inspection.why); !st.ok())
            return st;
        m_suspect = false;
        // The entries shown so far were in the file just set aside, so listeners have to load
        // afresh.
        emit reset();
        // No connection is open at this point, which readers take as an empty log. The new file
        // waits for the first write.
        if (need == Need::Read)
            return {};
        if (LogStatus made = m_file.create(); !made.ok())
            return errorAbout(filePath(),
                              QStringLiteral("The test log could not be opened for writing.\n\n")
                                  + made.error);
        // The false ends the recursion after one round: if the new file were found damaged too,
        // that would be reported instead of setting aside file after file.
        return openExisting(need, false);
    }
    case LogFile::Verdict::Newer:
        m_readOnly = ReadOnlyReason::Newer;
        // A log of a newer version is kept on a read-only connection, so that even a slip in later
        // code could not write to it.
        if (readWrite) {
            if (LogStatus st = openConnection(Connection::ReadOnly); !st.ok())
                return st;
        }
        return need == Need::Read ? LogStatus{} : readOnlyRefusal();
    case LogFile::Verdict::Empty:
        if (need == Need::Read) {
            closeConnection();   // an empty log: nothing to read
            return {};
        }
        break;
    case LogFile::Verdict::Sound:
        break;
    }
    // A refused write leaves the read-only connection open, and the log can still be viewed
    // through it.
    if (notWritable)
        return need == Need::Read ? LogStatus{} : readOnlyRefusal();
    if (need == Need::Read) {
        if (readWrite)   // only to roll a journal back
            return openConnection(Connection::ReadOnly);
        return {};
    }
    if (LogStatus st = prepareForWriting(inspection); !st.ok()) {
        closeConnection();
        return st;
    }
    m_writeReady = true;
    // True for a file too large to be checked above. Writing may begin at once, and the background
    // check reports later.
    if (id && m_checkedId != id)
        checkLaterFor(*id);
    return {};
}

// Expects a read-write connection. It switches the file to WAL if need be, then creates or
// completes the schema in one transaction. A file that already has all of it gets by without the
// write lock.
LogStatus TestLog::prepareForWriting(const LogFile::Inspection &inspection)
{
    const QString failedAction = QStringLiteral("The test log could not be opened for writing.");
    QSqlQuery q(db());
    // WAL: readers never block the writer, and a commit is one append to
    // the journal, synced (FULL) before it returns. A log made by this
    // program is WAL from the start; one made in place (an empty file) is
    // switched here, which needs the file to itself for a moment: another
    // Tidewell doing the same gets SQLITE_BUSY at once, without waiting.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()
            && q.value(0).toString() == QLatin1String("wal"))
            break;
        const QSqlError error = q.lastError();
        // Ends the statement before the pause, so that this connection holds nothing while it
        // waits for another.
        q.finish();
        const int code = primaryCode(error);
        const bool busy = !error.isValid() || code == kBusy || code == kLocked;
        if (!busy || waited.elapsed() > m_options.busyTimeoutMs)
            return failed(failedAction, error);
        QThread::msleep(10);
    }
    q.finish();
    if (inspection.verdict == LogFile::Verdict::Sound && inspection.hasCommentIndex
        && inspection.counterWhole)
        return {};

    // Takes the write lock before the version is read. Another process may have created or
    // upgraded the schema since the inspection, and under the lock the answer holds until the
    // commit.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(failedAction, q.lastError());
    // Stays -1 if the version cannot be read. That is not 0, so no schema is created over a file
    // whose state is unknown.
    int version = -1;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    LogStatus result;
    if (version > LogFile::kSchemaVersion) {
        result = errorAbout(filePath(), failedAction
                                            + QStringLiteral("\n\nA newer version of Tidewell "
                                                             "has just taken the log over."));
    } else if (!(version == 0 ? LogFile::createSchema(q) : LogFile::addMissingIndexes(q))) {
        result = failed(failedAction, q.lastError());
    } else {
        // A log of an earlier Tidewell is counted once, here.
        LogFile::keepCounterWhole(LogFile::handleOf(db()));
        if (!q.exec(QStringLiteral("COMMIT")))
            result = failed(failedAction, q.lastError());
    }
    // failed() removes the connection when it meets damage, and then there is no transaction left
    // to roll back.
    if (!result.ok() && QSqlDatabase::contains(m_connectionName))
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return result;
}

void TestLog::checkLaterFor(const LogFile::Identity &identity)
{
    m_file.checkInBackground(this, [this, identity](const QString &verdict) {
        // The verdict arrives after other commands may have run. If the file has been replaced
        // meanwhile, it speaks of the old one and is dropped.
        if (m_file.identity() != identity)
            return;
        if (verdict == QLatin1String("ok")) {
            m_checkedId = identity;
            return;
        }
        // The next open of a command sets it aside; reads meanwhile say so.
        m_suspect = true;
        closeConnection();
    });
}

// On success only the notice is set, and withNotice delivers it with the command's result. The
// connection has to be closed beforehand and a new file is not made here; openExisting sees to
// both.
LogStatus TestLog::moveAside(const QString &why)
{
    const LogFile::SetAside moved = m_file.setAside();
    if (!moved.error.isEmpty())
        return errorAbout(filePath(),
                          QStringLiteral("The test log cannot be used: %1. It could not be set "
                                         "aside under a new name (%2), so it was left as it is "
                                         "and nothing was changed.")
                              .arg(why, moved.error));
    m_notice = QStringLiteral("The test log could not be used: %1.\n\nIt has been kept, "
                              "unchanged, under a new name:\n%2\n\nA new, empty test log is "
                              "kept from now on at:\n%3")
                   .arg(why, QDir::toNativeSeparators(moved.path),
                        QDir::toNativeSeparators(filePath()));
    return {};
}

// Runs the body under the log's write lock, so what it reads stays true until the commit. The body
// works through db(), neither begins nor commits, and returns a status; one that is not ok undoes
// all it wrote. It may run after a damaged file was set aside, and so on a new, empty log.
template <typename Body>
LogStatus TestLog::writeTransaction(const QString &failedAction, Body &&body)
{
    // Two rounds at most: if the file in the folder is not the one that was opened, the first
    // round reopens and tries again, and the second gives up with a message.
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
        // Nothing has been written yet, so this only releases the lock on the replaced file. With
        // the connection closed, the next ensureOpen goes by what is at the path now.
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        closeConnection();
        if (attempt > 0)
            return errorAbout(filePath(), failedAction
                                              + QStringLiteral("\n\nThe log file keeps being "
                                                               "replaced while it is in use."));
    }
    // Made whole again if a piece of it went (by hand, the sqlite3 tool):
    // a look at a few rows, each write.
    LogFile::keepCounterWhole(LogFile::handleOf(db()));
    LogStatus result = body();
    if (result.ok()) {
        QSqlQuery commit(db());
        // A commit can fail too, for instance on a full disk. Its error then becomes the result,
        // and the rollback below follows.
        if (!commit.exec(QStringLiteral("COMMIT")))
            result = failed(failedAction, commit.lastError());
    }
    // After a failed statement or commit nothing of the change may stay.
    if (!result.ok() && QSqlDatabase::contains(m_connectionName))
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return result;
}

// Unlike the reads that fill lists, this may set a damaged file aside, and its status carries the
// notice about that.
LogStatus TestLog::openForReading()
{
    return withNotice(ensureOpen(Need::Read, true));
}

LogStatus TestLog::openForWriting()
{
    return withNotice(ensureOpen(Need::Write, true));
}

// Positions count from 0. With 1 and 5, as both callers pass, the pH text goes to 1 and its number
// to 5, and alkalinity to 4 and 8. The first reading that is not a number ends it with a message;
// the statement must then not be run.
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

// Has to run inside writeTransaction: if the third entry fails, the two before it are already
// inserted, and only the rollback takes them out. The entries' own ids are ignored, as SQLite
// assigns new ones.
LogStatus TestLog::insertEntries(const QList<LogEntry> &entries, const QString &failedAction,
                                 qint64 *lastId)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
        "temp_value, calcium_value, alkalinity_value, comment) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const LogEntry &e : entries) {
        // Position 0 is the time, 1 to 8 the readings, 9 the comment. An entry without a valid
        // time is stamped with the present one.
        q.bindValue(0, isoUtc(e.testedAt.isValid() ? e.testedAt : QDateTime::currentDateTimeUtc()));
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
        // Emitted after the commit, so a slot that reads the log finds the entry in it.
        emit entryAdded(id);
    }
    return out;
}

LogResult<int> TestLog::appendAll(const QList<LogEntry> &entries)
{
    const QString failedAction = QStringLiteral("The entries were not added to the log.");
    LogResult<int> out = withNotice(writeTransaction(failedAction, [&] {
        LogStatus inserted;
        // The body returns the new total for the counter: 1200 entries before and 300 inserted
        // give 1500. After a failed insert it returns no total, and the transaction is rolled
        // back.
        LogFile::withoutCounting(LogFile::handleOf(db()), [&](std::optional<qint64> before) {
            inserted = insertEntries(entries, failedAction, nullptr);
            return inserted.ok() ? std::optional<qint64>(before.value_or(0) + entries.size())
                                 : std::nullopt;
        });
        return inserted;
    }));
    if (out.ok()) {
        out.value = int(entries.size());
        // One reset stands for the whole batch instead of a signal per entry.
        emit reset();
    }
    return out;
}

LogStatus TestLog::updateComment(qint64 id, const QString &comment)
{
    const QString failedAction = QStringLiteral("The comment was not saved.");
    std::optional<LogEntry> before;
    LogStatus st = withNotice(writeTransaction(failedAction, [&]() -> LogStatus {
        // The old entry is read in the same transaction as the update, so no other writer can
        // change it in between and entryOverwritten passes on exactly what was replaced.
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
        // An UPDATE that matches no row is no error to SQLite. The count of rows is what shows
        // that the entry has been deleted.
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

// Replaces the whole entry and returns it as it was before. An entry that no longer exists is an
// error here, found by entryNow before the update is tried.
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
        // Without a valid new time the stored one is kept, whereas an insert would take the
        // present time.
        q.bindValue(0, isoUtc(entry.testedAt.isValid() ? entry.testedAt : before.testedAt));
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

// Succeeds for an id that does not exist and still emits entryRemoved, so a list showing the entry
// can drop it. entryOverwritten follows only if there was an entry to delete, with true where the
// updates pass false.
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

LogResult<qint64> TestLog::clear()
{
    // The largest qint64 as the bound leaves no id above it, so the whole log is covered.
    LogResult<LogCleared> cleared = clearUpTo(std::numeric_limits<qint64>::max());
    LogResult<qint64> out(cleared);
    out.value = cleared.value.removed;
    return out;
}

LogResult<qint64> TestLog::count()
{
    const LogResult<LogTally> tallied = tally();
    // Carries over the status alone; the value has another type and is set on its own.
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
    // Without this the counter, read inside entryCountExpression, and the newest id could come
    // from two states of the log if another process commits in between.
    if (!q.exec(QStringLiteral("BEGIN")))
        return failed(kReadFailed, q.lastError());
    // Apart, each is answered from the b-trees' shape (together they would
    // visit every row).
    const bool read = q.exec(QStringLiteral("SELECT %1, (SELECT coalesce(max(id), 0) FROM entries)")
                                 .arg(entryCountExpression()))
        && q.next();
    // Taken before finish and COMMIT, which could replace the query's error.
    const QSqlError error = read ? QSqlError() : q.lastError();
    if (read)
        out.value = {q.value(0).toLongLong(), q.value(1).toLongLong()};
    q.finish();
    // Also runs after a failed read. A read transaction left open would hold its old snapshot and
    // keep the journal from being emptied.
    QSqlQuery(db()).exec(QStringLiteral("COMMIT"));
    if (!read)
        return failed(kReadFailed, error);
    return out;
}

// Gives a piece of SQL, not a number: the counter's value as a literal such as "1200", or a
// subquery that counts the rows if there is no counter to go by. It reads the counter at once, so
// it belongs inside the caller's transaction.
QString TestLog::entryCountExpression() const
{
    if (const std::optional<qint64> counted = LogFile::countedEntries(LogFile::handleOf(db())))
        return QString::number(*counted);
    return QStringLiteral("(SELECT count(*) FROM entries)");
}

LogResult<LogEntry> TestLog::entry(qint64 id)
{
    LogResult<LogEntry> out = ensureOpen(Need::Read, false);
    if (!out.ok())
        return out;
    // With no file at all the code falls through to the same message as for a missing row.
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
        // next() returns false both for no row and for a failed step; only the error tells them
        // apart.
        if (q.lastError().isValid())
            return failed(kReadFailed, q.lastError());
    }
    return errorAbout(filePath(), kReadFailed + QStringLiteral("\n\nThe entry is no longer in the log."));
}

LogStatus TestLog::entryGone(const QString &failedAction) const
{
    return errorAbout(filePath(),
                      failedAction
                          + QStringLiteral("\n\nThe entry is no longer in the log; it may have "
                                           "been deleted in another Tidewell window."));
}

// An entry that is not there is a success without a value, and the callers decide what it means:
// updateEntry refuses, remove goes on.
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

// Expects the nine columns of rowColumns. The keys, if wanted, are filled in step with the
// entries, one for each row, for the cursors made by readPage.
LogResult<QList<LogEntry>> TestLog::readRows(QSqlQuery &q, int previewChars, QVariantList *keys)
{
    LogResult<QList<LogEntry>> out;
    while (q.next()) {
        LogEntry e = readEntry(q);
        // With a preview of 200 characters, a comment of 200 is complete and one of 201 is cut. A
        // negative preview means that nothing was cut.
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

// The query must have been run with a limit of one more than `limit`. For a limit of 50, 51 rows
// mean that more follow and the last is dropped, while 50 or fewer mean the end of the order.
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
        // Indexed by the entries kept, not by the last key: after a row was dropped, keys still
        // holds one more than entries. An empty page leaves both cursors unset.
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
    // Spares Qt from caching each row it has passed, which matters when the whole log is read.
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
    // Sorting by time needs neither trick, since the span and the order then share one index.
    const bool fromTimeIndex = within && !byTime && !within->mostOfTheLog;
    const QString key = (fromTimeIndex ? QStringLiteral("+") : QString()) + sortKey(sort.column);
    const QString columns = rowColumns(sort, previewChars);
    // Each form ends in " AND " so that a condition can follow it. In the second, the unary +
    // keeps SQLite off the time index, so it walks the order's index and only filters by time.
    const QString span = !within ? QString()
        : within->mostOfTheLog && !byTime ? QStringLiteral("+tested_at >= ? AND +tested_at < ? AND ")
                                          : QStringLiteral("tested_at >= ? AND tested_at < ? AND ");
    const bool ascending = sort.order == Qt::AscendingOrder;
    const QString beyond = ascending ? QStringLiteral(">") : QStringLiteral("<");
    // Puts the + before the key in the order too, as in " ORDER BY +ph_value ASC, id ASC".
    // Otherwise SQLite could still choose the key's index for the sorting.
    const QString order = fromTimeIndex ? orderBy(sort).replace(QStringLiteral("BY "), QStringLiteral("BY +"))
                                        : orderBy(sort);
    QString sql;
    int arms = 1;
    if (!after) {
        sql = QStringLiteral("SELECT %1 FROM entries").arg(columns);
        // Cuts the five characters of the trailing " AND ", as no condition follows the span here.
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
        // After a cursor of pH 7.4 and id 12, ascending, the first arm takes ph_value = 7.4 with
        // id > 12 and the second ph_value > 7.4. Each arm is limited by itself, since neither can
        // add more rows than the page needs, and the outer order and limit make one page of them.
        sql = QStringLiteral("SELECT * FROM (SELECT * FROM (SELECT %1 FROM entries WHERE %2%3 = ? AND "
                             "id %4 ? ORDER BY id %5 LIMIT ?) UNION ALL SELECT * FROM (SELECT %1 FROM "
                             "entries WHERE %2%3 %4 ?%6 LIMIT ?))%6 LIMIT ?")
                  .arg(columns, span, key, beyond, idOrder, order);
        arms = 2;
    }

    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(sql);
    // Values are bound in the order of the question marks. With a span, a cursor and two arms that
    // is from, to, key, id and limit, then from, to, key and limit, and last the outer limit: ten
    // in all. The id appears in the first arm only.
    for (int arm = 0; arm < arms; ++arm) {
        if (within) {
            q.addBindValue(isoUtc(within->from));
            q.addBindValue(isoUtc(within->to));
        }
        if (after) {
            q.addBindValue(after->key);
            if (arm == 0)
                q.addBindValue(after->id);
        }
        if (arms == 2)
            q.addBindValue(limit + 1);
    }
    // One row beyond the page, from which readPage tells whether the order goes on.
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
    // The start counts and the end does not, so of two spans that meet, an entry on the border
    // falls in the later one only. pageOf draws its spans the same way.
    q.prepare(QStringLiteral("SELECT count(*) FROM entries WHERE tested_at >= ? AND tested_at < ?"));
    q.addBindValue(isoUtc(span.from));
    q.addBindValue(isoUtc(span.to));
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
    // On a log without entries min and max are NULL, and the pair is left with its default,
    // invalid times.
    if (!q.value(0).isNull())
        out.value = {parseStoredTime(q.value(0).toString()), parseStoredTime(q.value(1).toString())};
    return out;
}

// Finds a page by its place, not by a cursor: offset 100 and limit 50 give the 101st to the 150th
// entry. SQLite still steps over the rows skipped, so the cost grows with the offset.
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
    // The bare name is needed for e.%3, while the key with its collation stands on the left of the
    // comparison, where it decides how comments compare.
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
    // Every row is read through here: a million general ISO parses would
    // take longer than the rest of a CSV export.
    const QChar *c = text.constData();
    // Accepts the digits 0 to 9 only and reads `count` characters without looking at the length,
    // so the size has to be tested first, as the condition below does.
    auto digits = [c](int at, int count, int &value) {
        value = 0;
        for (int i = at; i < at + count; ++i) {
            const char16_t d = c[i].unicode();
            if (d < u'0' || d > u'9')
                return false;
            value = value * 10 + (d - u'0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The exact form isoUtc writes for four-digit years, 20 characters ending in Z. The size test
    // comes first and keeps the indexes up to 19 inside the text.
    if (text.size() == 20 && c[4] == u'-' && c[7] == u'-' && c[10] == u'T' && c[13] == u':'
        && c[16] == u':' && c[19] == u'Z' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d)
        && digits(11, 2, h) && digits(14, 2, mi) && digits(17, 2, s)) {
        const QDate date(y, mo, d);
        const QTime time(h, mi, s);
        // Digits in the right places may still make no date, such as month 13. These go on to the
        // general parse and come out as an invalid time.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // For times in another ISO form, such as one with an offset, which toUTC brings to the same
    // footing as the rest.
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

} // namespace tw
