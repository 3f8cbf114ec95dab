// One moment of a database copied byte for byte, under a read transaction.
#include "log/MomentCopy.h"

#include "log/LogFile.h"
#include "log/SqliteConnection.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tw {

namespace {

// Pieces the copy is made in: Cancel is looked at between them.
constexpr size_t kPieceBytes = 256 << 10;

struct FileFailure {
    int code = 0;
    QString text;
};

FileFailure failureOf(int errorNumber)
{
    // A file grown past what this process may write (EFBIG) is no full disk.
    const int code = errorNumber == ENOSPC || errorNumber == EDQUOT ? SQLITE_FULL
        : errorNumber == EIO || errorNumber == EFBIG                ? SQLITE_IOERR
                                                                    : 0;
    return {code, QString::fromLocal8Bit(std::strerror(errorNumber))};
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The bytes of the open file `in` into the file at `to` (made new unless
// `existing`); an error, or nothing. Plain reads and writes of a quarter
// of a megabyte: as fast as the kernel's own copy here, on any file system.
std::optional<FileFailure> copyBytes(int in, const QString &to, bool existing, const std::atomic<bool> &stop)
{
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (existing ? O_TRUNC : O_CREAT | O_EXCL);
    const Fd out(::open(QFile::encodeName(to).constData(), flags, 0644));
    if (out.get() < 0)
        return failureOf(errno);
    std::vector<char> buffer(kPieceBytes);
    for (off_t at = 0; !stop;) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
        if (n < 0)
            return failureOf(errno);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, size_t(n - done));
            if (w < 0)
                return failureOf(errno);
            done += w;
        }
        at += n;
    }
    return std::nullopt;
}

std::optional<FileFailure> copyFile(const QString &from, const QString &to, bool existing,
                                    const std::atomic<bool> &stop)
{
    const Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return failureOf(errno);
    return copyBytes(in.get(), to, existing, stop);
}

bool hasContent(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// A source another program keeps locked is waited for as long as a write
// waits, and not at all once the copy is stopped.
int waitUnlessStopped(void *stop, int tries)
{
    if (*static_cast<const std::atomic<bool> *>(stop) || tries >= 1000)
        return 0;
    ::usleep(5000);
    return 1;
}

} // namespace

MomentCopied::MomentCopied() = default;
MomentCopied::~MomentCopied() = default;
MomentCopied::MomentCopied(MomentCopied &&) noexcept = default;
MomentCopied &MomentCopied::operator=(MomentCopied &&) noexcept = default;

MomentCopied copyMoment(const QString &from, const QString &work, const std::atomic<bool> &stop,
                        bool keepSource)
{
    MomentCopied out;
    auto failed = [&](const FileFailure &f) {
        out.code = f.code;
        out.error = f.text;
        return std::move(out);
    };
    // Opened before SQLite opens it, and compared once the moment is held:
    // the bytes copied are those of the file the read transaction holds.
    const Fd file(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return failed(failureOf(errno));
    struct stat opened {};
    ::fstat(file.get(), &opened);
    {
        auto kept = std::make_unique<SqliteConnection>(from, SQLITE_OPEN_READONLY);
        SqliteConnection &source = *kept;
        sqlite3_busy_handler(source.handle(), waitUnlessStopped, const_cast<std::atomic<bool> *>(&stop));
        const bool held = source.ok() && source.run("BEGIN") && source.value("SELECT count(*) FROM sqlite_master") >= 0;
        if (held)
            out.dataVersion = source.value("PRAGMA data_version");
        const int why = source.code();
        if (!held && stop) {
            out.stopped = true;
            return out;
        }
        if (!held && why != SQLITE_CANTOPEN && why != SQLITE_READONLY) {
            out.code = why;
            out.error = source.error();
            return out;
        }
        struct stat now {};
        if (held && (::stat(QFile::encodeName(from).constData(), &now) != 0 || now.st_dev != opened.st_dev
                     || now.st_ino != opened.st_ino)) {
            out.code = SQLITE_BUSY;
            out.error = QStringLiteral("the file was replaced while it was read");
            return out;
        }
        // Without a read transaction, only a file no one can be writing is
        // copied: one SQLite cannot even open for reading beside it.
        out.asItLies = !held;
        if (const auto f = copyBytes(file.get(), work, true, stop))
            return failed(*f);
        const QString wal = from + QStringLiteral("-wal");
        if (!stop && hasContent(wal))
            if (const auto f = copyFile(wal, work + QStringLiteral("-wal"), false, stop))
                return failed(*f);
        // A journal a writer left hot is rolled back in the copy.
        const QString journal = from + QStringLiteral("-journal");
        if (!stop && out.asItLies && hasContent(journal))
            if (const auto f = copyFile(journal, work + QStringLiteral("-journal"), false, stop))
                return failed(*f);
        if (held)
            source.run("COMMIT");
        if (keepSource && held)
            out.source = std::move(kept);
    }
    if (stop) {
        out.stopped = true;
        return out;
    }
    // The journal copied with it replayed into it: one file, nothing beside it.
    SqliteConnection made(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    const std::optional<QString> mode =
        made.run("PRAGMA synchronous = OFF") ? made.text("PRAGMA journal_mode = DELETE") : std::nullopt;
    if (mode != QStringLiteral("delete")) {
        out.code = made.code() ? made.code() : SQLITE_ERROR;
        out.error = made.error();
    }
    return out;
}

} // namespace tw
