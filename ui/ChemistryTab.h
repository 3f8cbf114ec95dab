#pragma once

#include "TabPage.h"

#include "core/Chemistry.h"

namespace tw {
class Module1;
struct ChemistryInputs;
}

namespace tw::ui {

class ChemistryTab : public TabPage {
    Q_OBJECT
public:
    ChemistryTab(Module1 &module, QWidget *parent = nullptr);

signals:
    // "Append to Log" was pressed; carries the four box texts as typed.
    void appendRequested(const tw::ChemistryInputs &readings);

private:
    Module1 &m_module;
};

} // namespace tw::ui
