// The Chemistry tab: reference charts, the four readings and the
// saturation index.
#pragma once

#include "ui/main/TabPage.h"

#include "core/Chemistry.h"

class QLineEdit;
class QPushButton;

namespace tw {
class Module1;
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
    void createPhChart();
    void createAlkalinityChart();
    void createCalciumChart();
    void createReadings();
    void createButtons();
    void createUnusedPhBox();

    ChemistryInputs typedReadings() const;
    void Command3_Click();

    Module1 &m_module;
    Readings<QLineEdit *> m_readings{};   // txtpH(2), txtTemp, txtCalHd, txtTotAlk
    QLineEdit *m_si = nullptr;
    QPushButton *m_calculate = nullptr;
    QPushButton *m_append = nullptr;
};

} // namespace tw::ui
