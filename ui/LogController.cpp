/*
 * Holds the main window both as its QObject parent and as a plain pointer.
 */
#include "LogController.h"

#include <QWidget>

namespace tw::ui {

LogController::LogController(QWidget *mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow) {}

void LogController::append(const tw::ChemistryInputs &) {}
void LogController::viewLog() {}
void LogController::clearLog() {}

} // namespace tw::ui
