/*
 * A tab page that takes pool dimensions as text and borrows a Module1, which must outlive it.
 */
#pragma once

#include "TabPage.h"

namespace tw {
class Module1;

}

namespace tw::ui {

class ResurfacingTab : public TabPage {
    Q_OBJECT
public:
    ResurfacingTab(Module1 &module, QWidget *parent = nullptr);

public slots:
    // Fills txtLen(1) and txtWid(0).
    void showDimensions(const QString &length, const QString &width);

private:
    Module1 &m_module;
};

} // namespace tw::ui
