/*
 * Assembles the main window from its menus, the tab container with its pages, and the log module.
 * Menu entries open the secondary windows through SingleInstance members, each given a factory for
 * its window, or call the log. The tabs do not know each other: this window connects them, passing
 * dimensions from the Capacity tab to the Resurfacing tab and readings from the Chemistry tab to
 * the log. The same Module1 reference is handed to the four working tabs and to Options, so it
 * must outlive the window.
 */
#include "ui/main/frmMain.h"

#include "ui/shared/AppStyle.h"
#include "ui/main/CapacityTab.h"
#include "ui/main/ChemistryTab.h"
#include "ui/main/LogModule.h"
#include "ui/main/ResurfacingTab.h"
#include "ui/main/StabilizerTab.h"
#include "ui/main/TabPage.h"
#include "ui/shared/Twips.h"
#include "ui/dialogs/VersionCheck.h"
#include "ui/shared/WindowParts.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmInstructions.h"
#include "ui/dialogs/frmOptions.h"

#include "core/Module1.h"

#include <QLabel>
#include <QMenuBar>
#include <QPixmap>

namespace tw::ui {

// The frame comes first because changing window flags hides a window already on screen.
// fixClientArea comes last, as it needs the filled menu bar's height and the central widget.
frmMain::frmMain(Module1 &module, QWidget *parent)
    : QMainWindow(parent),
      m_module(module),
      m_options([this] { return new frmOptions(m_module); }),
      m_instructions([] { return new frmInstructions; }),
      m_about([] { return new frmAbout; })
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tidewell"));
    setWindowIcon(appIcon());
    applyFrame(this, FrameButtons::CloseOnly);

    m_log = std::make_unique<LogModule>(this);
    createMenus();
    createTabs();
    fixClientArea();
}

// Defined here, where LogModule is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
frmMain::~frmMain() = default;

LogCommands *frmMain::logCommands() const
{
    return m_log->commands();
}

void frmMain::createMenus()
{
    auto addEntry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(addEntry(file, "mnuFileExit", QStringLiteral("Exit")), &QAction::triggered, this,
            &frmMain::exitProgram);

    QMenu *view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("mnuView"));
    connect(addEntry(view, "mnuViewOptions", QStringLiteral("Options")), &QAction::triggered,
            this, [this] { m_options.show(); });
    connect(addEntry(view, "mnuInstructions", QStringLiteral("Instructions")),
            &QAction::triggered, this, [this] { m_instructions.show(); });
    connect(addEntry(view, "mnuViewLog", QStringLiteral("View Log")), &QAction::triggered,
            this, [this] { m_log->viewLog(); });
    connect(addEntry(view, "mnuClearLog", QStringLiteral("Clear Log")), &QAction::triggered,
            this, [this] { m_log->clearLog(); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(addEntry(help, "mnuVerChk", QStringLiteral("Version check")), &QAction::triggered,
            this, [this] { showVersionCheck(this); });
    connect(addEntry(help, "mnuAbout", QStringLiteral("About")), &QAction::triggered, this,
            [this] { m_about.show(); });
}

void frmMain::createTabs()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(central);

    SSTab1 = new TabContainer(295, central);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Inside the 6420 by 6135 client area this leaves 240 twips at the left, top and bottom, and
    // 165 at the right.
    SSTab1->setGeometry(twipsRect(240, 240, 6015, 5655));

    // The order of these calls sets the tab indexes. The title page is added last and so has index
    // 4, the one selected below; a tab added before it would shift that number.
    createCapacityTab();
    createChemistryTab();
    createResurfacingTab();
    createStabilizerTab();
    createTitlePage();
    SSTab1->setCurrentIndex(4);

    // Both ends of a connection must exist, so the signals are wired after all pages are made.
    connect(m_capacity, &CapacityTab::dimensionsCopied, m_resurfacing,
            &ResurfacingTab::showDimensions);
    connect(m_chemistry, &ChemistryTab::appendRequested, this,
            [this](const ChemistryInputs &readings) { m_log->append(readings); });
}

void frmMain::createCapacityTab()
{
    // addTab moves the page into the container's inner stack. That reparenting reaches TabPage as
    // an event and makes it lay its controls out again.
    m_capacity = new CapacityTab(m_module, SSTab1);
    SSTab1->addTab(m_capacity, QStringLiteral("Capacity"));
}

void frmMain::createChemistryTab()
{
    m_chemistry = new ChemistryTab(m_module, SSTab1);
    SSTab1->addTab(m_chemistry, QStringLiteral("Chemistry"));
}

void frmMain::createResurfacingTab()
{
    m_resurfacing = new ResurfacingTab(m_module, SSTab1);
    SSTab1->addTab(m_resurfacing, QStringLiteral("Resurfacing"));
}

void frmMain::createStabilizerTab()
{
    m_stabilizer = new StabilizerTab(m_module, SSTab1);
    SSTab1->addTab(m_stabilizer, QStringLiteral("Stabilizer"));
}

void frmMain::createTitlePage()
{
    auto *page = new TabPage(SSTab1);
    page->setObjectName(QStringLiteral("titlePage"));

    QLabel *title = page->addLabel("Label41", QStringLiteral("Tidewell"), 803, 840, 4815, 375,
                                   Qt::AlignHCenter);
    title->setFont(titleFont());

    QLabel *picture = addPoolPicture(page, {});
    // addPoolPicture creates the label, but only place records its rectangle, so that it follows
    // later layouts like the other controls.
    page->place(picture, 2265, 2280, 1905, 1185);

    SSTab1->addTab(page, QStringLiteral(" "));
}

// Sizes the window so that the area below the menu bar matches the drawn layout. At 15 twips to
// the pixel that is 428 by 409, so a menu bar 22 pixels high gives a window of 428 by 431. The
// minimum holds only during the resize and is then dropped, so it does not stop the user from
// making the window smaller.
void frmMain::fixClientArea()
{
    // The client area excludes the menu bar.
    const QSize client = twipsSize(6420, 6135);
    centralWidget()->setMinimumSize(client);
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    centralWidget()->setMinimumSize(0, 0);
}

// Options is created without this window as its parent, so it gets a close call of its own before
// the main window closes.
void frmMain::exitProgram()
{
    m_options.close();
    close();
}

} // namespace tw::ui
