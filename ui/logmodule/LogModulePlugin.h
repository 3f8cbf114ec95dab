// The log family's entry point: built as the module the program loads on
// its first log command, and built in (a static plugin) for the tests.
#pragma once

#include "ui/shared/LogCommands.h"

#include <QObject>

namespace tw::ui {

class LogModulePlugin : public QObject, public LogModuleInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TidewellLogModule_iid)
    Q_INTERFACES(tw::ui::LogModuleInterface)
public:
    std::unique_ptr<LogCommands> createCommands(QWidget *mainWindow) override;
};

} // namespace tw::ui
