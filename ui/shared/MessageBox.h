// Every message box of the program is shown through here, so the rules for
// title, icon and buttons live in one place: application-modal, OK alone,
// no icon unless the caller names one, the application title when the
// caller names none.
#pragma once

#include "core/Message.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace tw::ui {

void showMessage(const Message &message, QWidget *parent = nullptr);
void showMessage(const QString &text, const QString &title = {},
                 Message::Icon icon = Message::Icon::None, QWidget *parent = nullptr);

// A question with Yes and No, No the default; true when the user chose Yes.
bool askYesNo(const QString &text, const QString &title, QWidget *parent = nullptr);

// "Please ensure you fill in all fields ..." titled "Error!", no icon.
void ReportMissingFields(QWidget *parent = nullptr);

} // namespace tw::ui
