#include "ui/dialogs/frmInstructions.h"

#include "ui/shared/AppStyle.h"
#include "ui/shared/DesktopHabits.h"
#include "ui/shared/Twips.h"
#include "ui/shared/WindowParts.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextOption>

namespace tw::ui {

frmInstructions::frmInstructions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmInstructions"));
    setWindowTitle(QStringLiteral("Instructions"));
    applyFrame(this, FrameButtons::MinMaxClose);
    resize(twipsSize(6570, 5250));

    createControls();
    addCloseShortcut(this);
    txtInstructions->setFocus();
}

QByteArray frmInstructions::instructionsText()
{
    QFile file(QStringLiteral(":/tidewell/instructions.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void frmInstructions::createControls()
{
    Label38 = addTitleLabel(this, "Label38", twipsRect(885, 360, 4815, 375));

    txtInstructions = new QPlainTextEdit(this);
    txtInstructions->setObjectName(QStringLiteral("txtInstructions"));
    txtInstructions->setAccessibleName(QStringLiteral("Instructions"));
    txtInstructions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInstructions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtInstructions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtInstructions->setWordWrapMode(QTextOption::WordWrap);
    // Tab moves on to Close, as in any other box of the program.
    txtInstructions->setTabChangesFocus(true);
    // Each CR LF ends a line on screen; a bare CR would show as a glyph.
    txtInstructions->setPlainText(
        QString::fromLatin1(instructionsText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    txtInstructions->setGeometry(twipsRect(758, 960, 5055, 2775));
    // The text is broken by hand for the box's width in a narrow 8-point
    // face; Liberation Sans needs the next pixel size down for its lines to
    // fit, instead of leaving a stray word on a line of its own.
    txtInstructions->setFont(arialFont(7.75));

    Image1 = addPoolPicture(this, twipsRect(2333, 3840, 1905, 1185));
    cmdClose = addCloseButton(this, "cmdClose", twipsRect(4920, 4200, 1215, 375));

    setTabOrder(txtInstructions, cmdClose);
}

} // namespace tw::ui
