#include "ui/dialogs/VersionCheck.h"

#include "ui/shared/MessageBox.h"

#include <QString>
#include <QtGlobal>

namespace tw::ui {

void showVersionCheck(QWidget *parent)
{
    // The program reads no network, so all it can do is say what runs.
    const QString text = QStringLiteral("Tidewell version %1\nQt version %2\n\n"
                                        "No online check for a newer version is made: "
                                        "this program does not connect to the Internet.")
                             .arg(QStringLiteral(TIDEWELL_VERSION), QString::fromLatin1(qVersion()));
    showMessage(text, QStringLiteral("Version check"), Message::Icon::None, parent);
}

} // namespace tw::ui
