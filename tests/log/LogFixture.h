// Shared by the log suites: a clean data folder per test, a look at the
// file through a connection of its own, and the second-process probe.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tw::test {

// While alive, this thread obeys file permissions even as root (the suites
// may run as root, who could otherwise write any file): the capabilities
// that override them are dropped from the effective set, and given back.
class ObeyFilePermissions {
public:
    ObeyFilePermissions()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ObeyFilePermissions()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Spoils the header of the first page of the entries' table (a b-tree leaf
// of rows, type 13) found `fraction` into the file or later.
inline bool damageTablePage(const QString &path, double fraction)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const qint64 pages = bytes.size() / 4096;
    for (qint64 page = std::max<qint64>(2, qint64(pages * fraction)); page < pages; ++page) {
        if (bytes[page * 4096] != 0x0d)
            continue;
        f.seek(page * 4096);
        return f.write(QByteArray(12, '\xff')) == 12;
    }
    return false;
}

// The files of a log that may be on disk, the log's own first.
inline QStringList logFiles(const QString &path)
{
    QStringList files;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (QFile::exists(path + QLatin1String(suffix)))
            files << path + QLatin1String(suffix);
    return files;
}

// A fresh, empty folder under the test-mode data folder.
inline QString freshDataDir(const char *name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/log-tests/") + QString::fromLatin1(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Runs statements on the file through a connection that is not the log's.
inline QVariant execRaw(const QString &path, const QStringList &statements)
{
    static int serial = 0;
    const QString name = QStringLiteral("raw-%1").arg(++serial);
    QVariant last;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            for (const QString &s : statements)
                if (q.exec(s) && q.next())
                    last = q.value(0);
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return last;
}

inline QVariant rawValue(const QString &path, const char *sql)
{
    return execRaw(path, {QString::fromLatin1(sql)});
}

// Every column of every row, as stored, in id order.
inline QString storedRows(const QString &path)
{
    return execRaw(path, {QStringLiteral(
                             "SELECT group_concat(quote(id) || '|' || quote(tested_at) || '|' || "
                             "quote(ph) || '|' || quote(temp) || '|' || quote(calcium) || '|' || "
                             "quote(alkalinity) || '|' || quote(ph_value) || '|' || quote(temp_value) "
                             "|| '|' || quote(calcium_value) || '|' || quote(alkalinity_value) || '|' "
                             "|| quote(comment), char(10)) FROM (SELECT * FROM entries ORDER BY id)")})
        .toString();
}

inline QString integrityCheck(const QString &path)
{
    return rawValue(path, "PRAGMA integrity_check").toString();
}

inline void startProbe(QProcess &process, const QStringList &args)
{
    process.start(QStringLiteral(TIDEWELL_LOG_PROBE), args);
    QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
}

} // namespace tw::test
