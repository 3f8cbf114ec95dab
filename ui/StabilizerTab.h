/*
 * A tab page that borrows a Module1, which must outlive the page.
 */
#pragma once

#include "TabPage.h"

namespace tw {
class Module1;

}

namespace tw::ui {

class StabilizerTab : public TabPage {
    Q_OBJECT
public:
    StabilizerTab(Module1 &module, QWidget *parent = nullptr);

private:
    Module1 &m_module;
};

} // namespace tw::ui
