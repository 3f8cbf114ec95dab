/*
 * Builds a plain widget that carries nothing but its object name.
 */
#include "frmAbout.h"

namespace tw::ui {

frmAbout::frmAbout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
}

} // namespace tw::ui
