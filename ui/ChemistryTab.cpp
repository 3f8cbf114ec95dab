/*
 * Gives the tab page its object name and its module reference.
 */
#include "ChemistryTab.h"

#include "core/Module1.h"

namespace tw::ui {

ChemistryTab::ChemistryTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("ChemistryTab"));
}

} // namespace tw::ui
