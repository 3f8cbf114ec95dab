// The log window's Back up, Restore from backup and Open containing folder
// commands, and Clear Log's work after Yes. Import is ImportCommand.cpp's;
// what they share, LogCommandParts'.
#include "ui/logmodule/LogBackupCommands.h"

#include "ui/logmodule/LogCommandParts.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include "log/TestLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace tw::ui {

// Counts the entries before a file is asked for, so a log that cannot be read, or an empty one,
// ends the command without a save dialog.
void backUpLog(TestLog &log, QWidget *parent)
{
    const LogResult<qint64> counted = log.count();
    if (!reportLogStatus(counted, parent))
        return;
    if (counted.value == 0) {
        tell(QStringLiteral("The log is empty: there is nothing to back up."),
             QString::fromLatin1(kLogTitle), parent);
        return;
    }
    auto *dialog = new QFileDialog(parent, QStringLiteral("Back up the log"),
                                   QDir(documentsFolder()).filePath(defaultBackupName(QDate::currentDate())),
                                   kBackupFilter);
    dialog->setObjectName(QStringLiteral("dlgBackUpLog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "pool" becomes "pool.sqlite".
    dialog->setDefaultSuffix(QStringLiteral("sqlite"));
    // Asked by the program's own box, which shows the name as plain text.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // The dialogs below run the event loop, in which the window may be closed and deleted; the
    // guard is null from then on. A null `parent` makes the guard null from the start, so `parent
    // && !guard` is the test for a window that was lost.
    const QPointer<QWidget> guard(parent);
    const QString path = chooseFile(dialog, parent);
    // The order matters: chooseFile gives an empty path on Cancel and also when the window went,
    // so the question is never put over a deleted parent. The guard is tested again last because
    // the window may go while the question is open.
    if (path.isEmpty()
        || (QFileInfo::exists(path)
            && !askYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(path).fileName()),
                         QStringLiteral("Back up the log"), parent))
        || (parent && !guard))
        return;
    // Declared outside the block so the result outlives the progress dialog, whose input filter
    // and busy cursor are gone before a message box opens.
    LogResult<LogBackedUp> done;
    {
        CopyProgress progress(QStringLiteral("Backing up the log to %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Back up the log"), parent);
        done = log.backupTo(path, progress.keepGoing());
    }
    // The lost window is tested first, as reportLogStatus is given `parent`. A stopped backup ends
    // without a message, since the user asked for the stop.
    if ((parent && !guard) || done.value.stopped || !reportLogStatus(done, parent))
        return;
    tell(QStringLiteral("The log was backed up to %1 (%2).\n\nLog > Restore from backup… can "
                        "bring it back, and Log > Import… can add its entries to another log.")
             .arg(shown(path), entries(done.value.entries)),
         QStringLiteral("Back up"), parent);
}

// Everything up to the question only reads; the log is replaced in the function handed to
// askToConfirm. That function holds the title and the checked copy by value, but `log` by
// reference, so the log must still exist when the answer comes.
void restoreLogFromBackup(TestLog &log, QWidget *parent)
{
    const QString title = QStringLiteral("Restore from backup");
    // A log that cannot be changed says so before a file is chosen.
    if (!reportLogStatus(log.openForWriting(), parent))
        return;
    const QString path = chooseToOpen(QStringLiteral("Restore the log from a backup"),
                                      "dlgRestoreLog", backupFolder(log), kBackupFilter, parent);
    if (path.isEmpty())
        return;
    const LogResult<std::shared_ptr<LogBackupCopy>> backup = checkedBackup(log, path, parent);
    if (!backup.value)
        return;
    // Its indexes are compared with its entries while the question is read.
    backup.value->startComparingIndexes();
    const LogResult<qint64> counted = log.count();
    if (!reportLogStatus(counted, parent))
        return;
    // The numbers are worded by entries(), so a log of one entry and a backup of twelve read "1
    // entry" and "12 entries".
    const QString question =
        QStringLiteral("Replace the test log with this backup?\n\nThe log now holds %1.\nThe "
                       "backup %2 holds %3.\n\nThe log as it is now is kept first, as a backup "
                       "beside it, so Restore from backup can bring it back.")
            .arg(entries(counted.value), shown(path), entries(backup.value->entries()));
    // The checked copy lives until the answer; the window may close meanwhile.
    askToConfirm(question, title, QStringLiteral("Restore"), parent, [&log, parent, title, copy = backup.value] {
        const QPointer<QWidget> guard(parent);
        LogResult<LogRestored> restored;
        {
            CopyProgress progress(QStringLiteral("Restoring the log from %1\u2026").arg(QFileInfo(copy->source()).fileName()),
                                  title, parent);
            // Restores from the copy already checked, not from the chosen path again; source()
            // serves only to name the file to the user.
            restored = log.restoreFrom(*copy, progress.keepGoing());
        }
        if ((parent && !guard) || restored.value.stopped || !reportLogStatus(restored, parent))
            return;
        tell(QStringLiteral("The log was restored from %1: it holds %2.\n\nThe log as it was is "
                            "kept at:\n%3")
                 .arg(shown(copy->source()), entries(restored.value.entries),
                      shown(restored.value.keptPath)),
             title, parent);
    });
}

// Hands back the result unreported, unlike the commands above: telling the user of a failure, and
// noticing that `parent` closed during the work, are left to the caller. The progress dialog is
// destroyed on return, before the caller can show anything.
LogResult<LogCleared> clearKeepingACopy(TestLog &log, qint64 newestId, LogSafetyCopy &copy,
                                        QWidget *parent)
{
    CopyProgress progress(QStringLiteral("Keeping a copy of the log and clearing it\u2026"),
                          QStringLiteral("Clear Log"), parent);
    return log.clearUpTo(newestId, &copy, progress.keepGoing());
}

void openLogFolder(TestLog &log, QWidget *parent)
{
    const QString folder = QFileInfo(log.filePath()).absolutePath();
    // Only the folder has to exist, not the log file: with a log at /data/pool/log.sqlite,
    // /data/pool is looked for and opened.
    if (log.filePath().isEmpty() || !QFileInfo(folder).isDir()) {
        tell(QStringLiteral("The log's folder does not exist yet: it is made with the first test "
                            "appended to the log.\n\nLog file: %1")
                 .arg(shown(log.filePath())),
             QString::fromLatin1(kLogTitle), parent);
        return;
    }
    // fromLocalFile makes a file URL of the path; parsed as a plain URL, the drive letter of a
    // Windows path would be taken for a scheme.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        refuse(QStringLiteral("The folder could not be opened. The log is kept at:\n%1")
                   .arg(shown(log.filePath())),
               parent);
}

} // namespace tw::ui
