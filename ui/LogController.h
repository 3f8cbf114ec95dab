// The test log's commands: Append to Log, View Log, Clear Log.
#pragma once

#include "core/Chemistry.h"

#include <QObject>

class QWidget;

namespace tw::ui {

class LogController : public QObject {
    Q_OBJECT
public:
    explicit LogController(QWidget *mainWindow);

public slots:
    void append(const tw::ChemistryInputs &readings);
    void viewLog();
    void clearLog();

private:
    QWidget *m_mainWindow;
};

} // namespace tw::ui
