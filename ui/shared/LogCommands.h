// The test log's commands as the main window calls them. The log window and
// everything it needs (Qt SQL, Print Support, Charts) live in a module the
// main window loads on the first log command, so the program starts
// without them.
#pragma once

#include "core/Chemistry.h"

#include <QtPlugin>

#include <memory>

class QWidget;

namespace tw::ui {

// The log's windows and messages, and the main window's word that the log
// cannot be used, carry the one title.
inline constexpr const char *kLogTitle = "Pool Test Log";

class LogCommands {
public:
    virtual ~LogCommands() = default;
    virtual void viewLog() = 0;
    virtual void clearLog() = 0;
    virtual void append(const ChemistryInputs &readings) = 0;
};

class LogModuleInterface {
public:
    virtual ~LogModuleInterface() = default;
    virtual std::unique_ptr<LogCommands> createCommands(QWidget *mainWindow) = 0;
};

} // namespace tw::ui

#define TidewellLogModule_iid "org.example.Tidewell.LogModule/1.0"
Q_DECLARE_INTERFACE(tw::ui::LogModuleInterface, TidewellLogModule_iid)
