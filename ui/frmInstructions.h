/*
 * Declares a plain QWidget subclass that adds only a constructor.
 */
#pragma once

#include <QWidget>

namespace tw::ui {

class frmInstructions : public QWidget {
    Q_OBJECT
public:
    explicit frmInstructions(QWidget *parent = nullptr);
};

} // namespace tw::ui
