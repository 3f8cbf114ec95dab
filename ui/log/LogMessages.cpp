/*
 * Turns a log status into message boxes and a go-or-stop answer; a successful status can still
 * carry a notice, so that is shown first.
 */
#include "ui/log/LogMessages.h"

#include "ui/shared/MessageBox.h"

namespace tw::ui {

bool reportLogStatus(const LogStatus &status, QWidget *parent)
{
    if (!status.notice.isEmpty())
        showMessage(status.notice, QString::fromLatin1(kLogTitle), Message::Icon::None, parent);
    if (status.ok())
        return true;
    showMessage(status.error, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
    return false;
}

} // namespace tw::ui
