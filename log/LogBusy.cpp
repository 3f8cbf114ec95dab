// The busy lock one Tidewell holds for a long command, and the wait of a
// writer that meets it.
#include "log/LogBusy.h"

#include <QFile>

#include <chrono>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tw {

namespace {

// The commands this process runs, by log: OFD locks of this process conflict
// with its own other descriptions too, so a window here never waits for
// its own command (that is refused, not waited for).
std::mutex g_heldMutex;
std::multiset<std::pair<QString, int>> g_held;

bool lockByte(int fd, int byte, short type, int command)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, command, &lock) == 0;
}

// Another description holds `byte`.
bool byteHeld(int fd, int byte)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

int openLockFile(const QString &path, int flags)
{
    // Never through a link someone put there.
    return ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

QString bulkWorkWords(LogBulkWork work)
{
    switch (work) {
    case LogBulkWork::Restoring: return QStringLiteral("restoring the log");
    case LogBulkWork::Importing: return QStringLiteral("importing into the log");
    case LogBulkWork::Clearing: return QStringLiteral("clearing the log");
    case LogBulkWork::UndoingImport: return QStringLiteral("undoing an import");
    case LogBulkWork::RedoingImport: return QStringLiteral("redoing an import");
    case LogBulkWork::Changing: break;
    }
    return QStringLiteral("changing the log");
}

QString LogBusyLock::lockPath(const QString &logPath)
{
    return logPath + QStringLiteral("-lock");
}

LogBusyLock::LogBusyLock(const QString &logPath, LogBulkWork work, const std::atomic<bool> &stop,
                         bool refuseHere)
    : m_path(logPath), m_work(work), m_refuseHere(refuseHere)
{
    const int fd = openLockFile(lockPath(logPath), O_RDWR | O_CREAT);
    if (fd < 0)
        return;
    // One command at a time on a log: the next waits here, off the
    // interface thread, while its own progress dialog is up.
    while (!lockByte(fd, 0, F_WRLCK, F_OFD_SETLK)) {
        if (stop || (errno != EAGAIN && errno != EACCES && errno != EINTR)) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lockByte(fd, 1 + int(work), F_WRLCK, F_OFD_SETLK);
    m_fd = fd;
    if (!m_refuseHere)
        return;
    const std::lock_guard lock(g_heldMutex);
    g_held.insert({m_path, int(m_work)});
}

LogBusyLock::~LogBusyLock()
{
    if (m_fd < 0)
        return;
    if (m_refuseHere) {
        const std::lock_guard lock(g_heldMutex);
        if (auto it = g_held.find({m_path, int(m_work)}); it != g_held.end())
            g_held.erase(it);
    }
    ::close(m_fd);   // drops both locks
}

std::optional<LogBusyLock::Running> LogBusyLock::running(const QString &logPath)
{
    {
        const std::lock_guard lock(g_heldMutex);
        for (const auto &[path, work] : g_held)
            if (path == logPath)
                return Running{LogBulkWork(work), true};
    }
    const int fd = openLockFile(lockPath(logPath), O_RDONLY);
    if (fd < 0)
        return std::nullopt;   // no command ever ran: the holder makes the file
    std::optional<Running> out;
    if (byteHeld(fd, 0)) {
        out = Running{};
        for (int kind = 0; kind < kLogBulkWorkKinds; ++kind)
            if (byteHeld(fd, 1 + kind))
                out->work = LogBulkWork(kind);
    }
    ::close(fd);
    return out;
}

} // namespace tw
