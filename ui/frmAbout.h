/*
 * Declares a bare QWidget subclass; a parent, if given, owns it.
 */
#pragma once

#include <QWidget>

namespace tw::ui {

class frmAbout : public QWidget {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
};

} // namespace tw::ui
