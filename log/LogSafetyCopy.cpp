// The dated copies kept beside the log before Clear and Restore: naming,
// making and pruning them.
#include "log/LogSafetyCopy.h"

#include "log/LogErrors.h"
#include "log/MomentCopy.h"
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

LogSafetyCopy::LogSafetyCopy(QString logPath, QString path)
    : m_logPath(std::move(logPath)), m_path(std::move(path)), m_toldPath(m_path)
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
        && m_source->value("PRAGMA data_version") == m_dataVersion;
}

void LogSafetyCopy::run()
{
    // Under the log's own working name: what a killed Tidewell leaves is
    // removed as its abandoned work.
    const LogFile log(m_logPath);
    log.removeAbandonedWork();
    m_fileId = log.identity();
    const LogFile::WorkingFile made = log.makeWorkingFile();
    if (made.path.isEmpty()) {
        m_code = SQLITE_CANTOPEN;
        m_error = made.error;
        return;
    }
    const QString work = made.path;
    MomentCopied copied = copyMoment(m_logPath, work, m_stop, true);
    if (copied.stopped || m_stop || !copied.error.isEmpty()) {
        if (!copied.error.isEmpty() && !m_stop) {
            m_code = copied.code;
            m_error = copied.error;
        }
        LogFile::removeWithJournals(work);
        return;
    }
    // One moment of the log, and its data_version to tell later whether
    // anything was committed since.
    m_source = std::move(copied.source);
    m_dataVersion = copied.dataVersion;
    if (!LogFile::syncFile(work)) {
        m_code = SQLITE_IOERR;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        LogFile::removeWithJournals(work);
        return;
    }
    // The name told may have been taken since (by another Tidewell, or a
    // link put there): the next free one.
    while (!LogFile::renameNoReplace(work, m_path)) {
        if (errno != EEXIST) {
            m_code = SQLITE_CANTOPEN;
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            LogFile::removeWithJournals(work);
            return;
        }
        m_path = freeCopyName(m_path);
    }
    LogFile::syncFolder(QFileInfo(m_path).absolutePath());
    m_made = true;
}

QString freeCopyName(const QString &path)
{
    if (!LogFile::nameTaken(path))
        return path;
    const QString stem = path.endsWith(QLatin1String(".sqlite")) ? path.chopped(7) : path;
    QString free;
    for (int n = 2; LogFile::nameTaken(free = stem + QStringLiteral("-%1.sqlite").arg(n)); ++n) {
    }
    return free;
}

QString TestLog::safetyCopyPath(const char *occasion) const
{
    const QFileInfo log(filePath());
    const QString stem = log.absolutePath() + QLatin1Char('/') + log.completeBaseName()
        + QStringLiteral("-before-%1-").arg(QLatin1String(occasion))
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    return freeCopyName(stem + QStringLiteral(".sqlite"));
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
