// TestLog's connection to its file: where the log lives, opening it for
// reading or writing, rolling back what a crash left, switching a new log
// to WAL, a damaged file set aside and a fresh log begun, a file this user
// may only read, and the words for each failure. Every other TestLog file
// begins its work with ensureOpen().
#include "log/TestLog.h"

#include "log/LogPositions.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <utility>

namespace tw {

namespace {

// A file up to this size is checked whole before its first write of a run
// (a few milliseconds); a larger one is checked off the interface thread.
constexpr qint64 kCheckAtOnceBytes = 8 * 1024 * 1024;

} // namespace

QString TestLog::defaultPath()
{
    // The XDG rule: a relative path in HOME or XDG_DATA_HOME is ignored.
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.isEmpty() || QDir::isRelativePath(home))
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString xdgDataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!QStandardPaths::isTestModeEnabled() && !xdgDataHome.isEmpty()
        && QDir::isRelativePath(xdgDataHome)) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        folder = home + QStringLiteral("/.local/share") + folder.mid(base.size());
    }
    return folder + QStringLiteral("/tidewell-log.sqlite");
}

TestLog::TestLog(QString filePath, QObject *parent) : TestLog(std::move(filePath), Options{}, parent)
{
}

TestLog::TestLog(QString filePath, Options options, QObject *parent)
    : QObject(parent),
      m_file(filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath()),
      m_options(options),
      m_positions(std::make_unique<LogPositions>())
{
    static std::atomic<quint64> serial{0};
    m_connectionName = QStringLiteral("tidewell-log-%1").arg(++serial);
}

TestLog::~TestLog()
{
    // Folding the journal back goes on later, in the next Tidewell to open the log.
    if (m_givingSpaceBack.joinable()) {
        m_givingSpaceBack.request_stop();
        m_givingSpaceBack.join();
    }
    m_positions.reset();   // and the snapshot it may be reading
    // The check's connection first, so that closing the log's own, the
    // last, folds the write-ahead log back into the file.
    m_file.stopBackgroundCheck();
    closeConnection();
}

QSqlDatabase TestLog::db() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void TestLog::closeConnection()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase d = db();
            d.close();
        }
        // No handle to the connection may outlive this point.
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_connection = Connection::None;
    m_writeReady = false;
}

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
            d.setDatabaseName(QStringLiteral("file:%1?immutable=1")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(filePath(), "/"))));
        }
        d.setConnectOptions(options);
        if (d.open()) {
            m_connection = kind;
            m_fileId = m_file.identity();
            ++m_connectionSerial;
            if (kind == Connection::ReadWrite)
                QSqlQuery(d).exec(QStringLiteral("PRAGMA synchronous = FULL"));
            return {};
        }
    }
    const QSqlError error = db().lastError();
    closeConnection();
    return failure(QStringLiteral("The test log could not be opened."), error);
}

LogStatus TestLog::failure(const QString &failedAction, const QSqlError &error) const
{
    return describeFailure(filePath(), failedAction, error, m_options.busyTimeoutMs);
}

LogStatus TestLog::failed(const QString &failedAction, const QSqlError &error)
{
    if (isDamage(error)) {
        // The next open inspects the file afresh, in full.
        closeConnection();
        m_suspect = true;
    }
    return failure(failedAction, error);
}

LogStatus TestLog::withNotice(LogStatus status)
{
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
    return errorAbout(filePath(),
                      QStringLiteral("The test log cannot be changed: you may read the log "
                                     "file, but not write it or its folder (%1). It can still "
                                     "be viewed, printed and exported.")
                          .arg(m_file.whyNotWritable().value_or(QStringLiteral("read-only"))));
}

LogStatus TestLog::ensureOpen(Need need, bool mayMoveAside)
{
    if (filePath().isEmpty())
        return {QStringLiteral("No place for the test log is known: the home folder is not set "
                               "(the HOME variable is empty or not a full path), so Tidewell "
                               "cannot tell where to keep the log."),
                {}};
    if (m_connection != Connection::None && !m_suspect) {
        if (need == Need::Read)
            return {};
        if (isReadOnly())
            return readOnlyRefusal();
        if (m_writeReady)
            return {};
    }
    // A folder or a link where the log or its journals belong: never followed.
    if (const std::optional<QString> inTheWay = m_file.inTheWay()) {
        closeConnection();
        return errorAbout(filePath(), *inTheWay);
    }
    if (!m_file.exists()) {
        closeConnection();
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

LogStatus TestLog::openExisting(Need need, bool mayMoveAside)
{
    const std::optional<QString> notWritable = m_file.whyNotWritable();
    m_readOnly = notWritable ? ReadOnlyReason::NotWritable : ReadOnlyReason::None;
    // Reading never waits for a writer: WAL readers don't block. A hot
    // journal left by a crash is rolled back by a read-write open alone.
    const bool readWrite = !notWritable && (need == Need::Write || m_file.hasRollbackJournal());
    if (LogStatus st = openConnection(readWrite ? Connection::ReadWrite : Connection::ReadOnly);
        !st.ok())
        return st;

    const std::optional<LogFile::Identity> id = m_fileId;
    const bool checkNow = m_suspect
        || (need == Need::Write && readWrite && id && m_checkedId != id
            && m_file.size() <= kCheckAtOnceBytes);
    LogSchema::Inspection inspection = LogSchema::inspect(db(), checkNow);
    if (inspection.readError && !readWrite && notWritable && !m_file.hasWriteAheadLog()
        && (primaryCode(*inspection.readError) == SQLITE_READONLY
            || primaryCode(*inspection.readError) == SQLITE_CANTOPEN)) {
        if (LogStatus st = openConnection(Connection::ReadOnly, true); !st.ok())
            return st;
        inspection = LogSchema::inspect(db(), checkNow);
    }
    if (inspection.readError) {
        const LogStatus st = failure(kReadFailed, *inspection.readError);
        closeConnection();
        return st;
    }
    if (checkNow && inspection.verdict != LogSchema::Verdict::Damaged) {
        m_suspect = false;
        m_checkedId = id;
    }

    switch (inspection.verdict) {
    case LogSchema::Verdict::Damaged: {
        closeConnection();
        if (!mayMoveAside) {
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
        emit reset();
        if (need == Need::Read)
            return {};
        if (LogStatus made = m_file.create(); !made.ok())
            return errorAbout(filePath(),
                              QStringLiteral("The test log could not be opened for writing.\n\n")
                                  + made.error);
        return openExisting(need, false);
    }
    case LogSchema::Verdict::Newer:
        m_readOnly = ReadOnlyReason::Newer;
        if (readWrite) {
            if (LogStatus st = openConnection(Connection::ReadOnly); !st.ok())
                return st;
        }
        return need == Need::Read ? LogStatus{} : readOnlyRefusal();
    case LogSchema::Verdict::Empty:
        if (need == Need::Read) {
            closeConnection();   // an empty log: nothing to read
            return {};
        }
        break;
    case LogSchema::Verdict::Sound:
        break;
    }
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
    // What a Tidewell cut off by a crash or a power cut left half made
    // beside the log (a copy, a new log) goes with the first write of a run.
    m_file.removeAbandonedWork();
    if (id && m_checkedId != id)
        checkLaterFor(*id);
    return {};
}

LogStatus TestLog::prepareForWriting(const LogSchema::Inspection &inspection)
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
        q.finish();
        const int code = primaryCode(error);
        const bool busy = !error.isValid() || code == SQLITE_BUSY || code == SQLITE_LOCKED;
        if (!busy || waited.elapsed() > m_options.busyTimeoutMs)
            return failed(failedAction, error);
        QThread::msleep(10);
    }
    q.finish();
    if (inspection.verdict == LogSchema::Verdict::Sound && inspection.hasCommentIndex
        && inspection.counterWhole)
        return {};

    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(failedAction, q.lastError());
    int version = -1;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    LogStatus result;
    if (version > LogSchema::kVersion) {
        result = errorAbout(filePath(), failedAction
                                            + QStringLiteral("\n\nA newer version of Tidewell "
                                                             "has just taken the log over."));
    } else if (!(version == 0 ? LogSchema::createSchema(q) : LogSchema::addMissingIndexes(q))) {
        result = failed(failedAction, q.lastError());
    } else {
        // A log of an earlier Tidewell is counted once, here.
        LogSchema::keepCounterWhole(handleOf(db()));
        if (!q.exec(QStringLiteral("COMMIT")))
            result = failed(failedAction, q.lastError());
    }
    if (!result.ok() && QSqlDatabase::contains(m_connectionName))
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return result;
}

void TestLog::checkLaterFor(const LogFile::Identity &identity)
{
    m_file.checkInBackground(this, [this, identity](const QString &verdict) {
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

LogStatus TestLog::openForReading()
{
    return withNotice(ensureOpen(Need::Read, true));
}

LogStatus TestLog::openForWriting()
{
    return withNotice(ensureOpen(Need::Write, true));
}

} // namespace tw
