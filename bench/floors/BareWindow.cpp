// The yardstick for Tidewell's start-up: a window of the same size with the
// same menus and a five-tab QTabWidget, linked to Qt Widgets alone and
// styled by nothing of Tidewell's.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Exit"));
    QMenu *view = window.menuBar()->addMenu(QStringLiteral("View"));
    for (const char *entry : {"Options", "Instructions", "View Log", "Clear Log"})
        view->addAction(QString::fromLatin1(entry));
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Version check"));
    help->addAction(QStringLiteral("About"));

    auto *central = new QWidget(&window);
    window.setCentralWidget(central);
    auto *tabs = new QTabWidget(central);
    tabs->setGeometry(16, 16, 401, 377);
    for (const char *caption : {"Capacity", "Chemistry", "Resurfacing", "Stabilizer", " "})
        tabs->addTab(new QWidget(tabs), QString::fromLatin1(caption));
    tabs->setCurrentIndex(4);
    window.resize(428, 430);

    window.show();
    return app.exec();
}
