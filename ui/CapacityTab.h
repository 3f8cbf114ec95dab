#pragma once

#include "TabPage.h"

namespace tw {
class Module1;

}

namespace tw::ui {

class CapacityTab : public TabPage {
    Q_OBJECT
public:
    CapacityTab(Module1 &module, QWidget *parent = nullptr);

signals:
    // The length and width as the calculation read them, for the
    // Resurfacing tab's boxes.
    void dimensionsCopied(const QString &length, const QString &width);

private:
    Module1 &m_module;
};

} // namespace tw::ui
