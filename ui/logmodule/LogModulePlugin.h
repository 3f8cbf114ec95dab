// The log family's entry point: built as the module the program loads on
// its first log command, and built in (a static plugin) for the tests.
#pragma once

#include "ui/shared/LogCommands.h"

#include <QObject>

namespace tw::ui {

class LogController;

class LogModulePlugin : public QObject, public LogModuleInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TidewellLogModule_iid)
    Q_INTERFACES(tw::ui::LogModuleInterface)
public:
    std::unique_ptr<LogCommands> createCommands(QWidget *mainWindow) override;
};

// The controller behind commands this module made, for the programs that
// link the module in (the tests, tools and benchmarks); null for any other
// commands. It is a child of the main window the commands were made for.
LogController *controllerOf(LogCommands *commands);

} // namespace tw::ui
