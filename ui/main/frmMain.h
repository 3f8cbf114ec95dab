// The main window: the five-tab container, the title page and the menus.
#pragma once

#include "ui/shared/SingleInstance.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

namespace tw {
class Module1;
}

namespace tw::ui {

class CapacityTab;
class ChemistryTab;
class ResurfacingTab;
class StabilizerTab;
class TabPage;
class LogCommands;
class LogModule;
class frmOptions;
class frmInstructions;
class frmAbout;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(Module1 &module, QWidget *parent = nullptr);
    ~frmMain() override;

    QTabWidget *tabs() const { return SSTab1; }
    // Loads the log module if no log command has yet; null when it cannot
    // be loaded.
    LogCommands *logCommands() const;
    SingleInstance<frmOptions> &options() { return m_options; }
    SingleInstance<frmInstructions> &instructions() { return m_instructions; }
    SingleInstance<frmAbout> &about() { return m_about; }

private:
    void createMenus();
    void createTabs();
    void createCapacityTab();
    void createChemistryTab();
    void createResurfacingTab();
    void createStabilizerTab();
    void createTitlePage();
    void fixClientArea();

    void exitProgram();

    Module1 &m_module;
    QTabWidget *SSTab1 = nullptr;
    CapacityTab *m_capacity = nullptr;
    ChemistryTab *m_chemistry = nullptr;
    ResurfacingTab *m_resurfacing = nullptr;
    StabilizerTab *m_stabilizer = nullptr;
    std::unique_ptr<LogModule> m_log;

    SingleInstance<frmOptions> m_options;
    SingleInstance<frmInstructions> m_instructions;
    SingleInstance<frmAbout> m_about;
};

} // namespace tw::ui
