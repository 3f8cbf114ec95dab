#include "ui/logmodule/LogBackupCommands.h"

#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include "core/CsvImport.h"
#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

namespace tw::ui {

namespace {

const QString kBackupFilter = QStringLiteral("Tidewell backups (*.sqlite);;All files (*)");
// Lines of a refused CSV file named in the box; the rest are counted.
constexpr int kRefusedLinesShown = 30;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString entries(qint64 n)
{
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
}

QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The folder an open dialog starts in: the log's own when it keeps dated
// copies there, the documents folder otherwise.
QString backupFolder(const TestLog &log)
{
    const QFileInfo file(log.filePath());
    const QStringList copies = QDir(file.absolutePath())
                                   .entryList({file.completeBaseName() + QStringLiteral("-before-*.sqlite")},
                                              QDir::Files);
    return copies.isEmpty() ? documentsFolder() : file.absolutePath();
}

// Runs a file dialog made on the heap; the file chosen, or empty.
QString chooseFile(QFileDialog *dialog, QWidget *parent)
{
    const QPointer<QWidget> guard(parent);
    dialog->setWindowModality(Qt::ApplicationModal);
    QString path;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&path](const QString &file) { path = file; });
    if (runDialog(dialog) != QDialog::Accepted || (parent && !guard))
        return {};
    return path;
}

QString chooseToOpen(const QString &title, const char *name, const QString &folder,
                     const QString &filter, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return chooseFile(dialog, parent);
}

// A progress dialog, shown when a copy takes a while, with Cancel; the
// event loop runs while the copy goes on off the interface thread.
class CopyProgress {
public:
    CopyProgress(const QString &label, const QString &title, QWidget *parent)
        : m_dialog(new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent))
    {
        m_dialog->setObjectName(QStringLiteral("dlgCopyProgress"));
        m_dialog->setWindowTitle(title);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(400);
        m_dialog->setAutoReset(false);
    }
    ~CopyProgress() { delete m_dialog.data(); }
    CopyProgress(const CopyProgress &) = delete;
    CopyProgress &operator=(const CopyProgress &) = delete;

    LogKeepGoing keepGoing()
    {
        return [this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The window that owns it may close meanwhile, and take it along.
            return m_dialog && !m_dialog->wasCanceled();
        };
    }

private:
    QPointer<QProgressDialog> m_dialog;
};

void tell(const QString &text, const QString &title, QWidget *parent)
{
    showMessage(text, title, Message::Icon::None, parent);
}

void refuse(const QString &text, QWidget *parent)
{
    showMessage(text, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
}

void reportImport(const LogResult<LogImported> &imported, const QString &from, QWidget *parent)
{
    if (!reportLogStatus(imported, parent))
        return;
    tell(QStringLiteral("Imported from %1:\n\n%2 added to the log.\n%3 already there, so not "
                        "added again.")
             .arg(shown(from), entries(imported.value.added), entries(imported.value.alreadyThere)),
         QStringLiteral("Import"), parent);
}

// The backup at `path` copied and checked, with progress; null when it was
// refused (and the user told), stopped, or its window went.
LogResult<std::shared_ptr<LogBackupCopy>> checkedBackup(TestLog &log, const QString &path, QWidget *parent)
{
    const QPointer<QWidget> guard(parent);
    LogResult<std::shared_ptr<LogBackupCopy>> backup;
    {
        CopyProgress progress(QStringLiteral("Reading the backup %1\u2026").arg(QFileInfo(path).fileName()),
                              QString::fromLatin1(kLogTitle), parent);
        backup = log.openBackup(path, progress.keepGoing());
    }
    if ((parent && !guard) || !reportLogStatus(backup, parent))
        backup.value.reset();
    return backup;
}

void importCsv(TestLog &log, const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Nothing was imported: %1 could not be read (%2).")
                   .arg(shown(path), file.errorString()),
               parent);
        return;
    }
    const QPointer<QWidget> guard(parent);
    const QByteArray bytes = file.readAll();
    CsvImport read;
    LogResult<LogImported> imported;
    {
        CopyProgress progress(QStringLiteral("Importing %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Import"), parent);
        // Reading is not stopped part way; a Cancel meanwhile is kept for the import.
        bool stopped = false;
        runOffThread([&] { read = readLogCsv(std::string_view(bytes.constData(), size_t(bytes.size()))); },
                     progress.keepGoing(), [&] { stopped = true; });
        if (stopped || (parent && !guard))
            return;
        if (read.fileError.empty() && read.refused.empty())
            imported = log.importRows(read.rows, progress.keepGoing());
    }
    if ((parent && !guard) || imported.value.stopped)
        return;
    if (!read.fileError.empty()) {
        refuse(QStringLiteral("Nothing was imported: %1 is not a test log Tidewell exported "
                              "(%2).")
                   .arg(shown(path), QString::fromStdString(read.fileError)),
               parent);
        return;
    }
    if (!read.refused.empty()) {
        // All or nothing: a file with a line that cannot be an entry adds
        // none, so mending it and importing again never adds twice.
        QStringList every;
        for (const RefusedLine &refused : read.refused) {
            QString reason = QString::fromStdString(refused.reason);
            if (!reason.endsWith(QLatin1Char('.')))
                reason += QLatin1Char('.');
            every << QStringLiteral("Line %1: %2").arg(refused.line).arg(reason);
        }
        QStringList lines = every.mid(0, kRefusedLinesShown);
        // Every one of them behind Show Details when the box cannot hold them.
        if (every.size() > kRefusedLinesShown)
            lines << QStringLiteral("… and %1 more lines, all listed under Show Details.")
                         .arg(every.size() - kRefusedLinesShown);
        const qint64 bad = qint64(read.refused.size());
        showMessageWithDetails(QStringLiteral("Nothing was imported from %1: %2 cannot be entries of the log.\n\n%3"
                              "\n\nPlease mend or remove %4 and import the file again; nothing of "
                              "it is added until every line can be.")
                   .arg(shown(path),
                        bad == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(bad),
                        lines.join(QLatin1Char('\n')),
                        bad == 1 ? QStringLiteral("that line") : QStringLiteral("those lines")),
               every.size() > kRefusedLinesShown ? every.join(QLatin1Char('\n')) : QString(),
               QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
        return;
    }
    reportImport(imported, path, parent);
}

} // namespace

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
    dialog->setDefaultSuffix(QStringLiteral("sqlite"));
    // Asked by the program's own box, which shows the name as plain text.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const QPointer<QWidget> guard(parent);
    const QString path = chooseFile(dialog, parent);
    if (path.isEmpty()
        || (QFileInfo::exists(path)
            && !askYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(path).fileName()),
                         QStringLiteral("Back up the log"), parent))
        || (parent && !guard))
        return;
    LogResult<LogBackedUp> done;
    {
        CopyProgress progress(QStringLiteral("Backing up the log to %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Back up the log"), parent);
        done = log.backupTo(path, progress.keepGoing());
    }
    if ((parent && !guard) || done.value.stopped || !reportLogStatus(done, parent))
        return;
    tell(QStringLiteral("The log was backed up to %1 (%2).\n\nLog > Restore from backup… can "
                        "bring it back, and Log > Import… can add its entries to another log.")
             .arg(shown(path), entries(done.value.entries)),
         QStringLiteral("Back up"), parent);
}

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
    const LogResult<qint64> counted = log.count();
    if (!reportLogStatus(counted, parent))
        return;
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

void importIntoLog(TestLog &log, QWidget *parent)
{
    if (!reportLogStatus(log.openForWriting(), parent))
        return;
    const QString path = chooseToOpen(
        QStringLiteral("Import entries into the log"), "dlgImportLog", documentsFolder(),
        QStringLiteral("Tidewell backups and CSV files (*.sqlite *.csv);;All files (*)"), parent);
    if (path.isEmpty())
        return;
    if (!looksLikeDatabase(path)) {
        importCsv(log, path, parent);
        return;
    }
    const LogResult<std::shared_ptr<LogBackupCopy>> backup = checkedBackup(log, path, parent);
    if (!backup.value)
        return;
    const QPointer<QWidget> guard(parent);
    LogResult<LogImported> imported;
    {
        CopyProgress progress(QStringLiteral("Importing %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Import"), parent);
        imported = log.importFrom(*backup.value, progress.keepGoing());
    }
    if ((parent && !guard) || imported.value.stopped)
        return;
    reportImport(imported, path, parent);
}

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
    if (log.filePath().isEmpty() || !QFileInfo(folder).isDir()) {
        tell(QStringLiteral("The log's folder does not exist yet: it is made with the first test "
                            "appended to the log.\n\nLog file: %1")
                 .arg(shown(log.filePath())),
             QString::fromLatin1(kLogTitle), parent);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        refuse(QStringLiteral("The folder could not be opened. The log is kept at:\n%1")
                   .arg(shown(log.filePath())),
               parent);
}

} // namespace tw::ui
