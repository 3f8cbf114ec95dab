// Help > "About": the program's name and picture.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tw::ui {

class frmAbout : public QWidget {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

private:
    void createControls();

    QLabel *Label38 = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *Command1 = nullptr;
};

} // namespace tw::ui
