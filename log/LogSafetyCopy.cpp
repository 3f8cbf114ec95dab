#include "log/LogSafetyCopy.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"
#include "log/TestLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tw {

struct LogSafetyCopy::Source {
    explicit Source(const QString &path) : side(path, SQLITE_OPEN_READONLY) {}
    SqliteConnection side;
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
    SqliteConnection &source = m_source->side;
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
        SqliteConnection made(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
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
        SqliteConnection made(work, SQLITE_OPEN_READWRITE);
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

// Why a dated copy was not made, for the user; nothing was changed.
LogStatus safetyCopyRefusal(const LogSafetyCopy &copy)
{
    if (copy.error().isEmpty())
        return {QStringLiteral("The copy was stopped, so nothing was changed."), {}};
    return {QStringLiteral("A copy of the log could not be kept at %1 first, so nothing was "
                           "changed.\n\n%2")
                .arg(shown(copy.path()), copyFailure(copy.code(), copy.error())),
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

} // namespace tw
