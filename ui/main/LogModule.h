// The test log's commands for the main window, loaded on the first one:
// from the log family built into the program when it links it (the tests),
// else from the module file installed with the program.
#pragma once

#include "core/Chemistry.h"

#include <QString>

#include <memory>

class QWidget;

namespace tw::ui {

class LogCommands;
class LogModuleInterface;

class LogModule {
public:
    explicit LogModule(QWidget *mainWindow);
    ~LogModule();

    void viewLog();
    void clearLog();
    void append(const ChemistryInputs &readings);

    // Null when the module cannot be loaded; the user has then been told.
    LogCommands *commands();

    // Where the module file is looked for: beside the program, in the
    // layout both the build tree and an installation share.
    static QString filePath();

private:
    LogModuleInterface *loadModule();

    QWidget *m_mainWindow;
    std::unique_ptr<LogCommands> m_commands;
};

} // namespace tw::ui
