/*
 * Builds the tab page, keeping a reference to the module and setting its own object name.
 */
#include "ResurfacingTab.h"

#include "core/Module1.h"

namespace tw::ui {

ResurfacingTab::ResurfacingTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("ResurfacingTab"));
}

} // namespace tw::ui

namespace tw::ui {

void ResurfacingTab::showDimensions(const QString &, const QString &) {}

} // namespace tw::ui
