/*
 * Builds a fixed-size-in-twips window from shared parts: a title, a picture and a close button,
 * with a shortcut for closing.
 */
#include "ui/dialogs/frmAbout.h"

#include "ui/shared/AppStyle.h"
#include "ui/shared/DesktopHabits.h"
#include "ui/shared/Twips.h"
#include "ui/shared/WindowParts.h"

namespace tw::ui {

frmAbout::frmAbout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    applyFrame(this, FrameButtons::CloseOnly);
    resize(twipsSize(6315, 5085));

    // Must come before the focus call below, as Command1 is null until then.
    createControls();
    addCloseShortcut(this);
    Command1->setFocus();
}

void frmAbout::createControls()
{
    Label38 = addTitleLabel(this, "Label38", twipsRect(750, 390, 4815, 375));
    Image1 = addPoolPicture(this, twipsRect(2205, 3510, 1905, 1185));
    Command1 = addCloseButton(this, "Command1", twipsRect(4800, 4200, 975, 495));
}

} // namespace tw::ui
