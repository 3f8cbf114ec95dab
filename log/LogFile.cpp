// The log's file on disk: what is at its path, making a new log whole,
// setting a damaged one aside, working names and folder syncs.
#include "log/LogFile.h"

#include "log/LogErrors.h"
#include "log/LogSchema.h"
#include "log/SqliteConnection.h"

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
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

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

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    errno = why;
    return synced;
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

bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<LogFile::Identity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return LogFile::Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

// Where a link points, as a full path (a relative one is from its folder).
QString linkTarget(const QString &link)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    if (n <= 0)
        return {};
    target.truncate(n);
    const QString aim = QFile::decodeName(target);
    return QDir::cleanPath(QDir::isAbsolutePath(aim) ? aim : QFileInfo(link).absolutePath() + QLatin1Char('/') + aim);
}

// The files beside the log that SQLite makes and opens under its name.
struct Companion {
    const char *suffix;
    const char *what;   // as the user reads it
};
const Companion kCompanions[] = {
    {"-wal", "the log's write-ahead journal"},
    {"-shm", "the log's shared-memory index"},
    {"-journal", "the log's rollback journal"},
    {"-lock", "the file by which Tidewells tell each other of a long command on the log"},
};

QString workingPrefix(const QString &path)
{
    return QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".new-");
}

// When the machine last started, in seconds since the epoch.
qint64 bootTime()
{
    timespec now {}, sinceBoot {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    return qint64(now.tv_sec) - qint64(sinceBoot.tv_sec);
}

// Half-made files of Tidewells that were killed, or cut off by a power cut,
// while making one, in `folder`: the working names of the log at `path`, and
// the doubled ones an earlier Tidewell gave a copy made under a working name
// of its own; their process is gone, or they were last written before the
// machine started (after a restart the number in the name may be any live
// process's, this one's too).
void removeAbandonedWork(const QString &path, const QString &folderPath)
{
    const QString prefix = workingPrefix(path);
    QDir folder(folderPath);
    const QStringList names = folder.entryList({prefix + QLatin1Char('*'), QLatin1Char('.') + prefix + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System);
    const qint64 started = bootTime();
    for (const QString &name : names) {
        bool ok = false;
        const qsizetype after = name.startsWith(prefix) ? prefix.size() : prefix.size() + 1;
        const qint64 pid = name.mid(after).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const bool gone = pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        struct stat st {};
        const bool beforeBoot = ::lstat(QFile::encodeName(folder.filePath(name)).constData(), &st) == 0
            && qint64(st.st_mtime) < started - 1;
        if (gone || beforeBoot)
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

// ---------------------------------------------------------------------------

class LogFile::Check {
public:
    Check(const QString &path, QObject *context, std::function<void(const QString &)> done)
        : m_thread([this, path, context = QPointer<QObject>(context), done = std::move(done)] {
              run(path, context, done);
          })
    {
    }
    ~Check()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            if (m_connection)
                m_connection->interrupt();
        }
        m_thread.join();
    }

private:
    void run(const QString &path, const QPointer<QObject> &context,
             const std::function<void(const QString &)> &done)
    {
        SqliteConnection connection(path, SQLITE_OPEN_READONLY);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped || !connection.ok())
                return;
            m_connection = &connection;
        }
        QString verdict = connection.text("PRAGMA quick_check").value_or(QString());
        if (verdict.isEmpty() && (connection.code() == SQLITE_CORRUPT || connection.code() == SQLITE_NOTADB))
            verdict = connection.error();
        {
            std::lock_guard lock(m_mutex);
            m_connection = nullptr;
        }
        if (verdict.isEmpty() || m_stopped)
            return;
        if (QObject *receiver = context.data())
            QMetaObject::invokeMethod(receiver, [done, verdict] { done(verdict); },
                                      Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    SqliteConnection *m_connection = nullptr;   // while the check runs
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
    return identityOf(m_path);
}

bool LogFile::exists() const
{
    return QFileInfo::exists(m_path);
}

std::optional<QString> LogFile::inTheWay() const
{
    struct stat st {};
    if (lstatOf(m_path, st)) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("A folder is in the way: where the log file belongs there is a "
                                  "folder of the same name. Tidewell keeps the log there once that "
                                  "folder is moved or renamed.");
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("A link is in the way: where the log file belongs there is a link "
                                  "to %1. Tidewell does not follow links there, so it uses the log "
                                  "again once that link is moved or removed.")
                .arg(QDir::toNativeSeparators(linkTarget(m_path)));
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("Something that is not a file is in the way: where the log file "
                                  "belongs there is a device, a pipe or a socket. Tidewell uses the "
                                  "log again once it is moved or removed.");
    }
    for (const Companion &c : kCompanions) {
        const QString path = m_path + QLatin1String(c.suffix);
        if (!lstatOf(path, st) || S_ISREG(st.st_mode))
            continue;
        const QString what = S_ISLNK(st.st_mode)
            ? QStringLiteral("a link to %1").arg(QDir::toNativeSeparators(linkTarget(path)))
            : S_ISDIR(st.st_mode) ? QStringLiteral("a folder") : QStringLiteral("something that is not a file");
        return QStringLiteral("Something is in the way of the log: where %1 belongs, %2, there is %3. "
                              "Tidewell does not follow links or write into anything but its own "
                              "files there, so it uses the log again once that is moved or removed.")
            .arg(QLatin1String(c.what), QDir::toNativeSeparators(path), what);
    }
    return std::nullopt;
}

std::optional<QString> LogFile::ownFileAt(const QString &path) const
{
    // The name the path comes to once every link on the way is followed;
    // a link to nowhere comes to the name it points at.
    QString place = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    for (int links = 0; links < 40 && lstatOf(place, st) && S_ISLNK(st.st_mode); ++links)
        place = linkTarget(place);
    const std::optional<Identity> folderOfPlace = identityOf(QFileInfo(place).absolutePath());
    const QString name = QFileInfo(place).fileName();
    const QString logName = QFileInfo(m_path).fileName();
    if (folderOfPlace && folderOfPlace == identityOf(folder())) {
        if (name == logName)
            return QStringLiteral("the log file itself");
        for (const Companion &c : kCompanions)
            if (name == logName + QLatin1String(c.suffix))
                return QString::fromLatin1(c.what);
        const QString prefix = workingPrefix(m_path);
        if (name.startsWith(prefix) || name.startsWith(QLatin1Char('.') + prefix))
            return QStringLiteral("a working file of the log's");
    }
    // The same file under another name (a hard link, a link elsewhere).
    if (const std::optional<Identity> id = identityOf(place)) {
        if (id == identity())
            return QStringLiteral("the log file itself, under another name");
        for (const Companion &c : kCompanions)
            if (id == identityOf(m_path + QLatin1String(c.suffix)))
                return QString::fromLatin1(c.what) + QStringLiteral(", under another name");
    }
    return std::nullopt;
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

bool LogFile::makeFolder(const QString &folder)
{
    QStringList made;
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f);) {
        made.prepend(f);
        const QString parent = QFileInfo(f).absolutePath();
        if (parent == f)
            break;
        f = parent;
    }
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &f : made)
        tw::syncFolder(QFileInfo(f).absolutePath());
    return true;
}

LogStatus LogFile::create()
{
    const QString dir = folder();
    if (!makeFolder(dir))
        return {QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(dir)),
                {}};
    removeAbandonedWork();
    const WorkingFile made = makeWorkingFile();
    if (made.path.isEmpty())
        return {QStringLiteral("A new log file could not be made in %1 (%2).")
                    .arg(QDir::toNativeSeparators(dir), made.error),
                {}};
    const QString work = made.path;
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
                && q.exec(QStringLiteral("BEGIN")) && LogSchema::createSchema(q)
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
        // Another Tidewell made it a moment ago: that one is the log, unless
        // what took the name is no log file at all.
        if (const std::optional<QString> inTheWay = this->inTheWay())
            return {*inTheWay, {}};
    }
    removeWithJournals(work);
    syncFolder(dir);
    return {};
}

LogFile::SetAside LogFile::setAside() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; nameTaken(aside) || nameTaken(aside + QStringLiteral("-wal")); ++n)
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

LogFile::WorkingFile LogFile::makeWorkingFile(const QString &in) const
{
    static std::atomic<int> serial{0};
    const QString dir = in.isEmpty() ? folder() : QFileInfo(in).absoluteFilePath();
    for (;;) {
        const QString work = dir + QLatin1Char('/') + workingPrefix(m_path)
            + QStringLiteral("%1-%2").arg(::getpid()).arg(++serial);
        // Journals a Tidewell of the same number once left with that name.
        for (const Companion &c : kCompanions)
            QFile::remove(work + QLatin1String(c.suffix));
        const int fd = ::open(QFile::encodeName(work).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return {work, {}, 0};
        }
        const int why = errno;
        if (why != EEXIST)
            return {{}, QString::fromLocal8Bit(std::strerror(why)), why};
    }
}

void LogFile::removeAbandonedWork(const QString &in) const
{
    tw::removeAbandonedWork(m_path, in.isEmpty() ? folder() : in);
}

bool LogFile::nameTaken(const QString &path)
{
    struct stat st {};
    return lstatOf(path, st);
}

bool LogFile::renameNoReplace(const QString &from, const QString &to)
{
    return tw::renameNoReplace(from, to);
}

bool LogFile::syncFile(const QString &path)
{
    return tw::syncFile(path);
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
