// TestLog's copies the user chooses: Back up (a consistent copy written
// whole under a working name and renamed over the chosen file), and a
// backup opened for a restore or an import (copied into the log's folder by
// SQLite and judged there, the chosen file never changed). The restore and
// the import themselves are LogRestore.cpp's and LogImport.cpp's.
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/SqliteConnection.h"
#include "log/TestLog.h"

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
#include <cstdio>
#include <cstring>

namespace tw {

namespace {

struct Copied {
    QString error;   // empty: done (or stopped)
    int code = 0;    // SQLite's primary code of the failure
    bool stopped = false;
};

// VACUUM INTO `work`, off this thread while `keepGoing` is asked.
bool vacuumInto(SqliteConnection &source, const QString &work, const LogKeepGoing &keepGoing, bool &stopped)
{
    bool ok = false;
    runOffThread([&] { ok = source.run("VACUUM INTO ?", work); }, keepGoing, [&] {
        stopped = true;
        source.interrupt();
    });
    return ok && !stopped;
}

// A consistent copy of the database at `from`, made one file (no journal
// beside it) at the working name `work`; then, if there is a `to`, synced
// and renamed to it: over a file there when `replace`, otherwise only to a
// free name.
Copied copyDatabase(const QString &from, const QString &work, const QString &to, bool replace,
                    const LogKeepGoing &keepGoing = {})
{
    Copied out;
    {
        SqliteConnection source(from, SQLITE_OPEN_READONLY);
        if (!vacuumInto(source, work, keepGoing, out.stopped)) {
            if (!out.stopped)
                out = {source.error(), source.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    {
        SqliteConnection made(work, SQLITE_OPEN_READWRITE);
        if (!made.run("PRAGMA journal_mode = DELETE")) {
            out = {made.error(), made.code()};
            LogFile::removeWithJournals(work);
            return out;
        }
    }
    if (to.isEmpty())
        return out;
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
            const LogSchema::Inspection seen = LogSchema::inspect(db, true);
            QSqlQuery q(db);
            if (seen.readError)
                why = QStringLiteral("it could not be read (%1)").arg(seen.readError->databaseText());
            else if (seen.verdict == LogSchema::Verdict::Newer)
                why = QStringLiteral("it was made by a newer version of Tidewell, which keeps its "
                                     "log in a form this version does not know. Please use that "
                                     "newer version for it");
            else if (seen.verdict == LogSchema::Verdict::Empty)
                why = QStringLiteral("it is not a Tidewell log (it holds no log at all)");
            else if (seen.verdict == LogSchema::Verdict::Damaged)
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
    // What an earlier backup to this name, cut off, left beside it.
    const LogFile backup(target);
    backup.removeAbandonedWork();
    const Copied copied = copyDatabase(filePath(), backup.newWorkingPath(), target, true, keepGoing);
    if (copied.stopped) {
        out.value.stopped = true;
        return out;
    }
    if (!copied.error.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\n") + copyFailure(copied.code, copied.error), {}};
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
    if (!LogFile::makeFolder(m_file.folder()))
        return LogStatus{failedAction + QStringLiteral(": the log's folder %1 cannot be made.")
                                            .arg(shown(m_file.folder()))
                             + unchanged,
                         {}};
    m_file.removeAbandonedWork();
    // Copied by SQLite into the log's folder under a working name of the
    // log's own (a copy that is cut off is removed as abandoned work): a live
    // file is read as one moment of it, and the rename of a restore never
    // crosses disks.
    const QString copy = m_file.newWorkingPath();
    const Copied copied = copyDatabase(source, copy, {}, false, keepGoing);
    if (copied.stopped)
        return LogStatus{};
    if (!copied.error.isEmpty()) {
        const QString why = copied.code == SQLITE_NOTADB || copied.code == SQLITE_CORRUPT
            ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(copied.error)
            : copyFailure(copied.code, copied.error);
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

} // namespace tw
