/*
 * Names the tab page and stores the module reference it borrows.
 */
#include "StabilizerTab.h"

#include "core/Module1.h"

namespace tw::ui {

StabilizerTab::StabilizerTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("StabilizerTab"));
}

} // namespace tw::ui
