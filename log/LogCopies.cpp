// TestLog's copies the user chooses: Back up (one moment of the log copied
// under a working name in the chosen folder, and judged as it is copied, the
// write lock held for the moment the copy and the judging begin their reads
// and the bytes are copied; synced and renamed over the chosen file only
// once it is sound), and a backup opened for a
// restore or an import (copied into the log's folder, judged there and made
// exactly a log of this Tidewell's, the chosen file never changed). All of
// it off the calling thread when asked to go on (a progress dialog's
// Cancel). The restore and the import themselves are LogRestore.cpp's and
// LogImport.cpp's.
#include "log/LogCopies.h"

#include "log/BackupJudge.h"
#include "log/LogBusy.h"
#include "log/LogErrors.h"
#include "log/MomentCopy.h"
#include "log/SideTransaction.h"
#include "log/SqliteConnection.h"
#include "log/TestLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>

namespace tw {

namespace {

// Where a name chosen in a dialog comes to once links are followed: the
// file a backup replaces there.
QString followedPlace(const QString &path)
{
    QFileInfo at(path);
    for (int links = 0; links < 40 && at.isSymLink(); ++links)
        at = QFileInfo(at.symLinkTarget());
    return at.absoluteFilePath();
}

// Why a working file could not be made in `folder`, for the user.
QString cannotWriteIn(const QString &folder, const LogFile::WorkingFile &made)
{
    if (made.errorNumber == ENOENT || made.errorNumber == ENOTDIR)
        return QStringLiteral("The folder %1 does not exist.").arg(shown(folder));
    if (made.errorNumber == ENOSPC || made.errorNumber == EDQUOT)
        return QStringLiteral("There is not enough free space on the disk of the folder %1.").arg(shown(folder));
    return QStringLiteral("Nothing can be written in the folder %1 (%2).").arg(shown(folder), made.error);
}

} // namespace

struct LogBackupCopy::Comparing {
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::optional<bool> whole;
    std::thread thread;
};

LogBackupCopy::LogBackupCopy(QString source, QString copy, qint64 entries,
                             std::shared_ptr<const IndexFingerprints> fingerprints)
    : m_source(std::move(source)), m_copy(std::move(copy)), m_entries(entries),
      m_fingerprints(std::move(fingerprints)), m_comparing(std::make_unique<Comparing>())
{
}

LogBackupCopy::~LogBackupCopy()
{
    m_comparing->stop = true;
    if (m_comparing->thread.joinable())
        m_comparing->thread.join();
    LogFile::removeWithJournals(m_copy);
}

void LogBackupCopy::startComparingIndexes() const
{
    const std::lock_guard lock(m_comparing->mutex);
    if (!m_fingerprints || m_comparing->thread.joinable() || m_comparing->done)
        return;
    m_comparing->thread = std::thread([this] {
        m_comparing->whole = indexesHoldTheEntries(m_copy, *m_fingerprints, m_comparing->stop);
        m_comparing->done = true;
    });
}

std::optional<bool> LogBackupCopy::indexesWhole(const std::atomic<bool> &stop) const
{
    if (!m_fingerprints)
        return true;
    startComparingIndexes();
    while (!m_comparing->done && !stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!m_comparing->done)
        return std::nullopt;
    const std::lock_guard lock(m_comparing->mutex);
    if (m_comparing->thread.joinable())
        m_comparing->thread.join();
    return m_comparing->whole;
}

void LogBackupCopy::indexesMadeAgain() const
{
    const std::lock_guard lock(m_comparing->mutex);
    if (m_comparing->thread.joinable()) {
        m_comparing->stop = true;
        m_comparing->thread.join();
    }
    m_comparing->whole = true;
    m_comparing->done = true;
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
    if (const std::optional<QString> own = m_file.ownFileAt(target))
        return LogStatus{failedAction
                             + QStringLiteral("\n\nThat file is the log's own: it is %1. Please choose "
                                              "another name or folder; nothing was written.")
                                   .arg(*own),
                         {}};
    const LogResult<qint64> counted = count();
    if (!counted.ok())
        return static_cast<LogStatus>(counted);
    if (!m_file.exists())
        return LogStatus{QStringLiteral("The log is empty: there is nothing to back up."), {}};
    const QString place = followedPlace(target);
    const QString folder = QFileInfo(place).absolutePath();
    if (QFileInfo(place).isDir())
        return LogStatus{failedAction + QStringLiteral("\n\n%1 is a folder.").arg(shown(place)), {}};
    const bool replacing = QFileInfo::exists(place);
    const QString unchanged = replacing ? QStringLiteral("\n\n%1 was not changed.").arg(shown(place))
                                        : QStringLiteral("\n\nNo file was written.");

    LogResult<LogBackedUp> out = static_cast<LogStatus>(counted);
    QString why;
    std::atomic<bool> stop{false};
    m_file.stopBackgroundCheck();
    runOffThread(
        [&] {
            // What an earlier backup to this folder, cut off, left there
            // (an earlier Tidewell named it after the backup, not the log).
            m_file.removeAbandonedWork(folder);
            LogFile(place).removeAbandonedWork();
            const LogFile::WorkingFile made = m_file.makeWorkingFile(folder);
            if (made.path.isEmpty()) {
                why = cannotWriteIn(folder, made);
                return;
            }
            const QString work = made.path;
            // The copy and its judging at once, of one moment: while they
            // begin their reads and the bytes are copied, no one commits
            // (a write waits that moment, as for another's write). If the
            // lock cannot be had, the copy made is judged after.
            // Writers, of this Tidewell too, wait for that moment as for a command.
            std::optional<LogBusyLock> moment(std::in_place, filePath(), LogBulkWork::Changing, stop, false);
            SqliteConnection holder(filePath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            const StoppableWait waiting(holder.handle(), stop, m_options.busyTimeoutMs);
            MomentCopied copied;
            CopyJudgement judged;
            if (holder.run("BEGIN IMMEDIATE")) {
                std::atomic<bool> reading{false};
                std::thread judging([&] {
                    judged = judgeCopy(filePath(), 0, stop, false, [&] { reading = true; });
                    reading = true;
                });
                while (!reading)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                copied = copyMoment(filePath(), work, stop);
                holder.run("ROLLBACK");
                moment.reset();
                judging.join();
            } else {
                moment.reset();
                copied = copyMoment(filePath(), work, stop);
                if (copied.error.isEmpty() && !stop)
                    judged = judgeCopy(work, 0, stop);
            }
            if (stop || copied.stopped || judged.stopped) {
                LogFile::removeWithJournals(work);
                return;
            }
            if (!copied.error.isEmpty())
                why = sentence(copyFailure(copied.code, copied.error)) + unchanged;
            else if (!judged.why.isEmpty())
                why = QStringLiteral("The copy made is not sound: ") + sentence(judged.why) + unchanged;
            if (!why.isEmpty()) {
                LogFile::removeWithJournals(work);
                return;
            }
            if (!LogFile::syncFile(work)) {
                why = QStringLiteral("The disk reported an error while writing the copy; it may be full or failing (%1).")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)))
                    + unchanged;
                LogFile::removeWithJournals(work);
                return;
            }
            if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(place).constData()) != 0) {
                why = sentence(QString::fromLocal8Bit(std::strerror(errno))) + unchanged;
                LogFile::removeWithJournals(work);
                return;
            }
            LogFile::syncFolder(folder);
            out.value.entries = judged.entries;
        },
        keepGoing, [&] { stop = true; });
    if (m_fileId && m_checkedId != m_fileId)
        checkLaterFor(*m_fileId);
    if (stop) {
        out.value.stopped = true;
        return out;
    }
    if (!why.isEmpty())
        return LogStatus{failedAction + QStringLiteral("\n\n") + why, {}};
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
    if (const std::optional<QString> own = m_file.ownFileAt(source))
        return LogStatus{failedAction + QStringLiteral(": it is %1.").arg(*own) + unchanged, {}};
    if (!LogFile::makeFolder(m_file.folder()))
        return LogStatus{failedAction + QStringLiteral(": the log's folder %1 cannot be made.")
                                            .arg(shown(m_file.folder()))
                             + unchanged,
                         {}};
    QString why, copy;
    qint64 entries = 0;
    std::shared_ptr<const IndexFingerprints> fingerprints;
    std::atomic<bool> stop{false};
    // The log's own check reads it whole: it would slow the judging. It
    // begins again after.
    m_file.stopBackgroundCheck();
    runOffThread(
        [&] {
            m_file.removeAbandonedWork();
            // Copied into the log's folder under a working name of the log's
            // own: the restore's page copy reads it there, and a copy cut off
            // is removed as abandoned work.
            const LogFile::WorkingFile made = m_file.makeWorkingFile();
            if (made.path.isEmpty()) {
                why = QStringLiteral("it could not be copied into the log's folder: ")
                    + cannotWriteIn(m_file.folder(), made);
                return;
            }
            copy = made.path;
            const MomentCopied copied = copyMoment(source, copy, stop);
            if (!copied.error.isEmpty() && !stop) {
                why = copied.code == SQLITE_NOTADB || copied.code == SQLITE_CORRUPT
                    ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(copied.error)
                    : QStringLiteral("it could not be read: ") + copyFailure(copied.code, copied.error);
                return;
            }
            // The restore copies the backup's pages into the log: its page
            // size must be the log's (a log not made yet gets SQLite's own).
            const int pageSize = int(SqliteConnection(m_file.exists() ? filePath() : QStringLiteral(":memory:"),
                                                      SQLITE_OPEN_READONLY)
                                         .value("PRAGMA page_size"));
            CopyJudgement judged;
            if (!stop)
                judged = judgeCopy(copy, std::max(pageSize, 0), stop, true);
            if (stop || judged.stopped)
                return;
            if (!judged.why.isEmpty()) {
                why = judged.why;
                return;
            }
            entries = judged.entries;
            fingerprints = judged.fingerprints;
            why = makeCopyExact(copy, judged, std::max(pageSize, 0), m_file, stop);
        },
        keepGoing, [&] { stop = true; });
    if (m_fileId && m_checkedId != m_fileId)
        checkLaterFor(*m_fileId);
    if (stop || !why.isEmpty()) {
        if (!copy.isEmpty())
            LogFile::removeWithJournals(copy);
        if (stop)
            return LogStatus{};
        return LogStatus{failedAction + QStringLiteral(": ") + sentence(why) + unchanged, {}};
    }
    LogResult<std::shared_ptr<LogBackupCopy>> out;
    out.value = std::make_shared<LogBackupCopy>(source, copy, entries, fingerprints);
    return out;
}

} // namespace tw
