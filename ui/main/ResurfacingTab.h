// The Resurfacing tab: surface area and paint from the last volume
// calculation's length and width.
#pragma once

#include "ui/main/TabPage.h"

class QLineEdit;
class QPushButton;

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
    void createDescription();
    void createInputs();
    void createResults();
    void Command2_Click();

    Module1 &m_module;
    QLineEdit *m_length = nullptr;
    QLineEdit *m_width = nullptr;
    QPushButton *m_calculate = nullptr;
    QLineEdit *m_paint = nullptr;
    QLineEdit *m_surfaceArea = nullptr;
};

} // namespace tw::ui
