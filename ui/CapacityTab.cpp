/*
 * Sets up the tab page with its module reference and object name.
 */
#include "CapacityTab.h"

#include "core/Module1.h"

namespace tw::ui {

CapacityTab::CapacityTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("CapacityTab"));
}

} // namespace tw::ui
