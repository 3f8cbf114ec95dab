// Start-up cost of Tidewell's main window against a bare window built the
// same way: a QMainWindow with the same menus and a five-tab QTabWidget.
// Each sample is a fresh process: from spawn to "window shown and event loop
// idle", and the child's peak resident memory.
#include "ui/shared/AppStyle.h"
#include "ui/main/frmMain.h"

#include "core/Module1.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

int runChild(int argc, char **argv, bool tidewell)
{
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    tw::Module1 module;
    std::unique_ptr<QMainWindow> window;
    if (tidewell) {
        window = std::make_unique<tw::ui::frmMain>(module);
    } else {
        window = std::make_unique<QMainWindow>();
        QMenu *file = window->menuBar()->addMenu(QStringLiteral("File"));
        file->addAction(QStringLiteral("Exit"));
        QMenu *view = window->menuBar()->addMenu(QStringLiteral("View"));
        for (const char *entry : {"Options", "Instructions", "View Log", "Clear Log"})
            view->addAction(QString::fromLatin1(entry));
        QMenu *help = window->menuBar()->addMenu(QStringLiteral("Help"));
        help->addAction(QStringLiteral("Version check"));
        help->addAction(QStringLiteral("About"));
        auto *central = new QWidget(window.get());
        window->setCentralWidget(central);
        auto *tabs = new QTabWidget(central);
        tabs->setGeometry(16, 16, 401, 377);
        for (const char *caption : {"Capacity", "Chemistry", "Resurfacing", "Stabilizer", " "})
            tabs->addTab(new QWidget(tabs), QString::fromLatin1(caption));
        tabs->setCurrentIndex(4);
        window->resize(428, 430);
    }
    window->show();
    // Fires once the events the show posted (layout, expose, paint) are done.
    QTimer::singleShot(0, &app, [&app] {
        std::fputs("idle\n", stdout);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

struct Sample {
    double ms;
    long peakKiB;
};

Sample spawnOnce(const char *self, const char *mode)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *args[] = {const_cast<char *>(self), const_cast<char *>(mode), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, args, environ) != 0)
        std::exit(1);
    close(pipeFd[1]);
    char buffer[16] = {};
    const ssize_t got = read(pipeFd[0], buffer, sizeof buffer - 1);
    const auto shown = std::chrono::steady_clock::now();
    close(pipeFd[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    if (got <= 0 || std::strncmp(buffer, "idle", 4) != 0 || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s failed\n", mode);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(shown - start).count(), usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--tidewell") == 0)
        return runChild(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runChild(argc, argv, false);

    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    std::vector<double> tidewellMs, bareMs;
    std::vector<long> tidewellKiB, bareKiB;
    spawnOnce(argv[0], "--bare"); // warm the file cache
    for (int i = 0; i < rounds; ++i) {
        // Alternate, so drift in the machine's load hits both alike.
        const Sample b = spawnOnce(argv[0], "--bare");
        const Sample t = spawnOnce(argv[0], "--tidewell");
        bareMs.push_back(b.ms);
        bareKiB.push_back(b.peakKiB);
        tidewellMs.push_back(t.ms);
        tidewellKiB.push_back(t.peakKiB);
    }
    const double tMs = median(tidewellMs), bMs = median(bareMs);
    const long tKiB = median(tidewellKiB), bKiB = median(bareKiB);
    std::printf("start-up to idle, median of %d runs each\n", rounds);
    std::printf("  bare window : %8.1f ms  %7ld KiB peak\n", bMs, bKiB);
    std::printf("  frmMain     : %8.1f ms  %7ld KiB peak\n", tMs, tKiB);
    std::printf("  ratio       : %8.3f x time  %5.3f x peak memory (target <= 1.15)\n", tMs / bMs,
                double(tKiB) / double(bKiB));
    return 0;
}
