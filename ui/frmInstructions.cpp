/*
 * Builds an empty widget and sets only its object name.
 */
#include "frmInstructions.h"

namespace tw::ui {

frmInstructions::frmInstructions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmInstructions"));
}

} // namespace tw::ui
