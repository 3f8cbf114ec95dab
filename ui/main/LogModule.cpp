/*
 * Gives the main window its log commands and puts off finding the module behind them until one is
 * used. Each command goes through commands(), which prefers a module linked into the program,
 * falls back to the plugin file, and keeps the object it gets for later calls.
 */
#include "ui/main/LogModule.h"

#include "ui/shared/LogCommands.h"
#include "ui/shared/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace tw::ui {

namespace {

LogModuleInterface *builtInModule()
{
    for (QObject *instance : QPluginLoader::staticInstances()) {
        if (auto *module = qobject_cast<LogModuleInterface *>(instance))
            return module;
    }
    return nullptr;
}

} // namespace

LogModule::LogModule(QWidget *mainWindow) : m_mainWindow(mainWindow) {}

// Defined here because the header only forward-declares LogCommands, and unique_ptr needs the
// complete type to delete it.
LogModule::~LogModule() = default;

QString LogModule::filePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" TIDEWELL_LOG_MODULE));
}

LogCommands *LogModule::commands()
{
    // Only success is remembered: after a failed load the next command tries again, and the user
    // is told again.
    if (!m_commands) {
        LogModuleInterface *module = builtInModule();
        if (!module)
            module = loadModule();
        if (module)
            m_commands = module->createCommands(m_mainWindow);
    }
    return m_commands.get();
}

LogModuleInterface *LogModule::loadModule()
{
    // Never unloaded: the windows the module makes live as long as the
    // main window.
    QPluginLoader loader(filePath());
    // Null both when the file does not load and when its object lacks the interface. The local
    // loader's destructor does not unload the library.
    if (auto *module = qobject_cast<LogModuleInterface *>(loader.instance()))
        return module;
    // A missing or damaged installation: say so rather than do nothing.
    showMessage(QStringLiteral("The test log cannot be used: a part of Tidewell it needs could "
                               "not be loaded.\n\n%1\n%2\n\nPlease reinstall Tidewell.")
                    .arg(QDir::toNativeSeparators(filePath()), loader.errorString()),
                QString::fromLatin1(kLogTitle), Message::Icon::Error, m_mainWindow);
    return nullptr;
}

void LogModule::viewLog()
{
    if (LogCommands *log = commands())
        log->viewLog();
}

void LogModule::clearLog()
{
    if (LogCommands *log = commands())
        log->clearLog();
}

void LogModule::append(const ChemistryInputs &readings)
{
    if (LogCommands *log = commands())
        log->append(readings);
}

} // namespace tw::ui
