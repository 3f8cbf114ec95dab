// The Capacity tab: pool volume from the dimensions.
#pragma once

#include "ui/main/TabPage.h"

class QLineEdit;
class QPushButton;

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
    void createDescription();
    void createInputs();
    void createResult();
    void Command1_Click();

    Module1 &m_module;
    QLineEdit *m_shallow = nullptr;
    QLineEdit *m_deep = nullptr;
    QLineEdit *m_length = nullptr;
    QLineEdit *m_width = nullptr;
    QPushButton *m_calculate = nullptr;
    QLineEdit *m_result = nullptr;
};

} // namespace tw::ui
