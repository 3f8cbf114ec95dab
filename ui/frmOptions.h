/*
 * Declares a widget that keeps a reference to its Module1, not a copy.
 */
#pragma once

#include <QWidget>

namespace tw {
class Module1;
}

namespace tw::ui {

class frmOptions : public QWidget {
    Q_OBJECT
public:
    explicit frmOptions(Module1 &module, QWidget *parent = nullptr);

private:
    Module1 &m_module;
};

} // namespace tw::ui
