// Every message box of the program is shown through here, so the rules for
// title, icon, buttons and lifetime live in one place: application-modal,
// OK alone, no icon unless the caller names one, the application title when
// the caller names none, and the text always plain, never markup.
//
// A modal box runs a nested event loop in which its parent window can be
// closed and deleted. So a box lives on the heap, owned by its parent, and
// tells its caller whether the parent outlived it: after Answer::Gone the
// caller must not touch the window (or itself, when the window owned it).
#pragma once

#include "core/Message.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tw::ui {

enum class Answer {
    Ok,     // the box was acknowledged
    Yes,
    No,     // No, Esc or the close button
    Gone,   // the parent window was deleted while the box was up
};

Answer showMessage(const Message &message, QWidget *parent = nullptr);
Answer showMessage(const QString &text, const QString &title = {},
                   Message::Icon icon = Message::Icon::None, QWidget *parent = nullptr);
// The same with a long list behind "Show Details…" (plain text, scrolled).
Answer showMessageWithDetails(const QString &text, const QString &details, const QString &title,
                              Message::Icon icon, QWidget *parent);

// A question with Yes and No, No the default; true when the user chose Yes
// and the parent is still there.
bool askYesNo(const QString &text, const QString &title, QWidget *parent = nullptr);

// The same question without a nested event loop: returns at once, and
// `onYes` runs later, from the event loop, only if the user chose Yes and
// `parent` still exists. The box belongs to `parent` and goes with it.
void askYesNo(const QString &text, const QString &title, QWidget *parent,
              std::function<void()> onYes);

// A question whose answer is an action: a button named for it (`action`,
// such as "Delete") and Cancel, Cancel the default and the Esc button. True
// when the user chose the action and the parent is still there.
bool askToConfirm(const QString &text, const QString &title, const QString &action,
                  QWidget *parent = nullptr);

// The same without a nested event loop, as askYesNo above: `onConfirm` runs
// later, from the event loop, only if the user chose the action and
// `parent` still exists.
void askToConfirm(const QString &text, const QString &title, const QString &action,
                  QWidget *parent, std::function<void()> onConfirm);

// A message shown without a nested event loop, for news in the middle of
// typing: returns the box at once; it closes itself when answered and goes
// with `parent`.
QMessageBox *showNotice(const QString &text, const QString &title, QWidget *parent);

// A message with one more button after OK, captioned `offer` (for
// instance "Open Folder"); OK is the default and Esc. True when the user
// chose the offer and the parent is still there.
bool showMessageOffering(const QString &text, const QString &title, const QString &offer,
                         QWidget *parent);

// "Please ensure you fill in all fields ..." titled "Error!", no icon.
Answer ReportMissingFields(QWidget *parent = nullptr);

// Runs any other modal dialog (a print preview, a file dialog) that was made
// on the heap with a parent. Returns the dialog's result, or nothing when the
// parent, and so the dialog, was deleted meanwhile. A dialog still there
// afterwards is deleted.
std::optional<int> runDialog(QDialog *dialog);

} // namespace tw::ui
