#include "ui/logmodule/LogMessages.h"

#include "ui/shared/MessageBox.h"

namespace tw::ui {

bool reportLogStatus(const LogStatus &status, QWidget *parent)
{
    // A parent closed under the notice takes the error with it: the action
    // counts as not done, and its caller stops.
    if (!status.notice.isEmpty()
        && showMessage(status.notice, QString::fromLatin1(kLogTitle), Message::Icon::None, parent)
            == Answer::Gone)
        return false;
    if (status.ok())
        return true;
    showMessage(status.error, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
    return false;
}

} // namespace tw::ui
