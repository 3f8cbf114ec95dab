// What the log window's file commands (Back up, Restore, Import, Clear)
// share: choosing a file, the progress dialog a long command shows with its
// Cancel, a backup opened and judged behind it, and the words for paths and
// counts.
#pragma once

#include "log/TestLog.h"

#include <QPointer>
#include <QString>

#include <memory>

class QFileDialog;
class QProgressDialog;
class QWidget;

namespace tw::ui {

inline const QString kBackupFilter = QStringLiteral("Tidewell backups (*.sqlite);;All files (*)");

QString shown(const QString &path);
// "1 entry", "12 entries".
QString entries(qint64 n);
QString documentsFolder();
// The folder an open dialog starts in: the log's own when it keeps dated
// copies there, the documents folder otherwise.
QString backupFolder(const TestLog &log);

// Runs a file dialog made on the heap; the file chosen, or empty.
QString chooseFile(QFileDialog *dialog, QWidget *parent);
QString chooseToOpen(const QString &title, const char *name, const QString &folder,
                     const QString &filter, QWidget *parent);

class LogCommandGuard;

// A progress dialog, shown when a copy takes a while, with Cancel; the
// event loop runs while the copy goes on off the interface thread, and no
// other log command can start meanwhile (LogCommandGuard).
class CopyProgress {
public:
    CopyProgress(const QString &label, const QString &title, QWidget *parent);
    ~CopyProgress();
    CopyProgress(const CopyProgress &) = delete;
    CopyProgress &operator=(const CopyProgress &) = delete;

    LogKeepGoing keepGoing();

private:
    QPointer<QProgressDialog> m_dialog;
    std::unique_ptr<LogCommandGuard> m_guard;
};

void tell(const QString &text, const QString &title, QWidget *parent);
void refuse(const QString &text, QWidget *parent);

// The backup at `path` copied and checked, with progress; null when it was
// refused (and the user told), stopped, or its window went.
LogResult<std::shared_ptr<LogBackupCopy>> checkedBackup(TestLog &log, const QString &path, QWidget *parent);

} // namespace tw::ui
