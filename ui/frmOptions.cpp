/*
 * Binds the widget to the caller's Module1 and names it.
 */
#include "frmOptions.h"

#include "core/Module1.h"

namespace tw::ui {

frmOptions::frmOptions(Module1 &module, QWidget *parent) : QWidget(parent), m_module(module)
{
    setObjectName(QStringLiteral("frmOptions"));
}

} // namespace tw::ui
