// Answers every modal window an action opens, the way a user would: the
// comment dialog gets its text and OK (or Cancel), a message box gets the
// chosen button. Records what was shown.
#pragma once

#include "common/ModalProbe.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTest>

namespace tw::test {

// Types text key by key; keys beyond ASCII arrive as key events carrying
// their character, as an input method sends them.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

struct CommentDialogSeen {
    QString title;
    QString label;
    bool multiLine = false;
};

struct ModalScript {
    QString comment;            // typed into the comment dialog
    bool acceptComment = true;  // OK, or Cancel
    QMessageBox::StandardButton press = QMessageBox::Ok;

    std::vector<SeenBox> boxes;
    std::vector<CommentDialogSeen> commentDialogs;
};

inline void runWithModals(const std::function<void()> &action, ModalScript &script,
                          int timeoutMs = 8000)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("tw_answered").toBool())
            return;
        modal->setProperty("tw_answered", true);
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            auto *edit = dialog->findChild<QPlainTextEdit *>();
            script.commentDialogs.push_back({dialog->windowTitle(), dialog->labelText(), edit != nullptr});
            if (edit) {
                edit->setFocus();
                edit->clear();
                typeText(edit, script.comment);
            }
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            buttons->button(script.acceptComment ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            script.boxes.push_back(seenBox(box));
            pressButton(box, script.press);
        }
    });
    poll.start();
    const ModalGuard guard(timeoutMs);
    action();
    poll.stop();
}

} // namespace tw::test
