/*
 * Carries the log's file commands through their common steps: a path is chosen, a long call to the
 * log runs behind a CopyProgress, and the outcome is told in a message box. The function from
 * keepGoing() both runs the event loop and reports Cancel, and it must not outlive its
 * CopyProgress. As the parent window can close during a dialog or that loop, chooseFile and
 * checkedBackup watch it and return an empty path or a null backup once it is gone.
 */
#include "ui/logmodule/LogCommandParts.h"

#include "ui/logmodule/LogCommandGuard.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

namespace tw::ui {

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
    // The system may name no documents folder, or one that does not exist; the home folder stands
    // in for both.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString backupFolder(const TestLog &log)
{
    const QFileInfo file(log.filePath());
    // Only the last suffix is dropped: for pool.log.sqlite the pattern is
    // pool.log-before-*.sqlite.
    const QStringList copies = QDir(file.absolutePath())
                                   .entryList({file.completeBaseName() + QStringLiteral("-before-*.sqlite")},
                                              QDir::Files);
    return copies.isEmpty() ? documentsFolder() : file.absolutePath();
}

QString chooseFile(QFileDialog *dialog, QWidget *parent)
{
    const QPointer<QWidget> guard(parent);
    dialog->setWindowModality(Qt::ApplicationModal);
    QString path;
    // The path is taken from the signal while the dialog runs, so the dialog is not touched after
    // runDialog returns.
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

// A range of 0 to 0 makes the bar a busy indicator, without a percentage.
CopyProgress::CopyProgress(const QString &label, const QString &title, QWidget *parent)
    : m_dialog(new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent))
{
    m_dialog->setObjectName(QStringLiteral("dlgCopyProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(400);
    // A dialog without steps is never given a value, and Qt then shows it
    // only after its default four seconds: the first value starts the 400.
    m_dialog->setValue(0);
    m_dialog->setAutoReset(false);
    m_guard = std::make_unique<LogCommandGuard>(m_dialog);
}

CopyProgress::~CopyProgress()
{
    // The guard goes first, while the dialog it watches still exists. If the parent has already
    // deleted the dialog, the pointer is null and the delete does nothing.
    m_guard.reset();
    delete m_dialog.data();
}

LogKeepGoing CopyProgress::keepGoing()
{
    return [this] {
        // Handles a click on Cancel, among other events, for at most about 20 ms before the answer
        // is given.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The window that owns it may close meanwhile, and take it along.
        return m_dialog && !m_dialog->wasCanceled();
    };
}

void tell(const QString &text, const QString &title, QWidget *parent)
{
    showMessage(text, title, Message::Icon::None, parent);
}

void refuse(const QString &text, QWidget *parent)
{
    showMessage(text, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
}

LogResult<std::shared_ptr<LogBackupCopy>> checkedBackup(TestLog &log, const QString &path, QWidget *parent)
{
    const QPointer<QWidget> guard(parent);
    LogResult<std::shared_ptr<LogBackupCopy>> backup;
    {
        CopyProgress progress(QStringLiteral("Reading the backup %1\u2026").arg(QFileInfo(path).fileName()),
                              QString::fromLatin1(kLogTitle), parent);
        backup = log.openBackup(path, progress.keepGoing());
    }
    // Callers test only `value`, so it is emptied here for a lost window as well as for a refusal.
    if ((parent && !guard) || !reportLogStatus(backup, parent))
        backup.value.reset();
    return backup;
}

} // namespace tw::ui
