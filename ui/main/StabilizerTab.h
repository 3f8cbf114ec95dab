// The Stabilizer tab: how much cyanuric acid the pool needs.
#pragma once

#include "ui/main/TabPage.h"

class QLineEdit;
class QPushButton;

namespace tw {
class Module1;
}

namespace tw::ui {

class StabilizerTab : public TabPage {
    Q_OBJECT
public:
    StabilizerTab(Module1 &module, QWidget *parent = nullptr);

private:
    void createDescription();
    void createReadings();
    void createGauge();
    void cmdCalculate_Click();

    Module1 &m_module;
    QLineEdit *m_ph = nullptr;
    QLineEdit *m_chlorine = nullptr;
    QLineEdit *m_stabilizer = nullptr;
    QPushButton *m_calculate = nullptr;
};

} // namespace tw::ui
