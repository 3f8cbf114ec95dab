/*
 * Styles the application before building the window, and declares the module first so it outlives
 * the window.
 */
#include "ui/shared/AppStyle.h"
#include "ui/main/frmMain.h"

#include "core/Module1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);

    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    return app.exec();
}
