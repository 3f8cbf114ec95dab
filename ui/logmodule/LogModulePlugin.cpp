#include "ui/logmodule/LogModulePlugin.h"

#include "ui/logmodule/LogController.h"

namespace tw::ui {

namespace {

// The controller is a child of the main window and dies with it; these
// commands only pass the calls on.
class ControllerCommands : public LogCommands {
public:
    explicit ControllerCommands(LogController *controller) : m_controller(controller) {}
    void viewLog() override { m_controller->viewLog(); }
    void clearLog() override { m_controller->clearLog(); }
    void append(const ChemistryInputs &readings) override { m_controller->append(readings); }
    LogController *controller() const { return m_controller; }

private:
    LogController *m_controller;
};

} // namespace

LogController *controllerOf(LogCommands *commands)
{
    auto *made = dynamic_cast<ControllerCommands *>(commands);
    return made ? made->controller() : nullptr;
}

std::unique_ptr<LogCommands> LogModulePlugin::createCommands(QWidget *mainWindow)
{
    return std::make_unique<ControllerCommands>(new LogController(mainWindow));
}

} // namespace tw::ui
