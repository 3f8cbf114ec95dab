// Saves a screenshot of each tab of the main window, of the log window and
// of the trend window, filled with a typical pool's figures, into the
// folder named on the command line. Run it on the offscreen platform
// (scripts/screenshots does). It keeps its log in a scratch folder, so a
// user's own log is never read or changed.
#include "ShotParts.h"

#include "ui/shared/AppStyle.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendWindow.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmInstructions.h"
#include "ui/dialogs/frmOptions.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace tw::shots;

namespace {

// Message boxes the sample calculations open are answered at once, so the
// handlers run to their end and fill the result boxes.
void answerBoxesWhileRunning()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
    });
    timer->start(10);
}

} // namespace

int main(int argc, char *argv[])
{
    // A scratch data folder, before Qt reads the environment.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    useScratchFolders(scratch);

    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    answerBoxesWhileRunning();

    bool ok = true;
    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    QTabWidget *tabs = window.tabs();

    tabs->setCurrentIndex(4);
    ok &= save(&window, folder, "main-title.png");

    tabs->setCurrentIndex(0);
    type(&window, "txtLen(0)", "30");
    type(&window, "txtWid(2)", "15");
    type(&window, "txtShallow(1)", "3");
    type(&window, "txtDeep(0)", "8");
    press(&window, "Command1");
    ok &= save(&window, folder, "capacity.png");

    tabs->setCurrentIndex(1);
    type(&window, "txtpH(2)", "7.5");
    type(&window, "txtTemp", "80");
    type(&window, "txtTotAlk", "110");
    type(&window, "txtCalHd", "350");
    press(&window, "Command3");
    ok &= save(&window, folder, "chemistry.png");

    tabs->setCurrentIndex(2);
    press(&window, "Command2");
    ok &= save(&window, folder, "resurfacing.png");

    tabs->setCurrentIndex(3);
    type(&window, "txtCl", "2");
    type(&window, "txtpH(1)", "7.4");
    type(&window, "txtStb", "10");
    press(&window, "cmdCalculate");
    ok &= save(&window, folder, "stabilizer.png");

    window.options().show();
    if (auto *shape = window.options().window()->findChild<QComboBox *>(QStringLiteral("cmbPoolSize")))
        shape->setCurrentIndex(shape->count() > 0 ? 0 : -1);
    ok &= save(window.options().window(), folder, "options.png");
    window.options().close();
    window.instructions().show();
    ok &= save(window.instructions().window(), folder, "instructions.png");
    window.instructions().close();
    window.about().show();
    ok &= save(window.about().window(), folder, "about.png");
    window.about().close();

    // The log window and the trends, from a log of sample tests.
    if (!appendSampleTests())
        return 1;
    tw::ui::frmLog *logWindow = openLog(window);
    if (!logWindow)
        return 1;
    ok &= save(logWindow, folder, "log.png");
    logWindow->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
    tw::ui::TrendWindow *trends = tw::ui::controllerOf(window.logCommands())->trendWindow().window();
    if (!trends)
        return 1;
    // One point chosen, as a click would, so the picture shows its details.
    if (auto *view = trends->findChild<tw::ui::TrendChartView *>(QStringLiteral("chartPh")))
        view->choose(4);
    ok &= save(trends, folder, "trends.png");

    return ok ? 0 : 1;
}
