// Answers the CSV export's save dialog the way a user would.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

namespace tw::test {

// Answers the export's save dialog with `path` (or cancels it when empty),
// once it is the active modal window; records the name it offered. Gives up
// after five seconds, so it cannot answer some later dialog.
inline void answerSaveDialog(const QString &path, QString *offered)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, path, offered, deadline] {
        if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (offered)
            *offered = dialog->selectedFiles().value(0);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // The dialog's own Save button, as the user would press it.
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (save)
            save->click();
        else
            QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
}

} // namespace tw::test
