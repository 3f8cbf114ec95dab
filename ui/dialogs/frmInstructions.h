// View > "Instructions": a fixed how-to text for the whole program.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tw::ui {

class frmInstructions : public QWidget {
    Q_OBJECT
public:
    explicit frmInstructions(QWidget *parent = nullptr);

    // The text as stored: 47 lines, each ending CR LF.
    static QByteArray instructionsText();

private:
    void createControls();

    QLabel *Label38 = nullptr;
    QPlainTextEdit *txtInstructions = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *cmdClose = nullptr;
};

} // namespace tw::ui
