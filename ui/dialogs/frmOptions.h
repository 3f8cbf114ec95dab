// View > "Options": the pool's shape, which the next volume calculation
// uses.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tw {
class Module1;
}

namespace tw::ui {

class frmOptions : public QWidget {
    Q_OBJECT
public:
    explicit frmOptions(Module1 &module, QWidget *parent = nullptr);

private:
    void createControls();
    void showCurrentShape();
    void submitPoolShape();

    Module1 &m_module;
    QLabel *Label1 = nullptr;
    QComboBox *cmbPoolSize = nullptr;
    QPushButton *cmbSubmitPoolSize = nullptr;
};

} // namespace tw::ui
