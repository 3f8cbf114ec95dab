// Preloaded (LD_PRELOAD) into the program being timed, so the program runs
// exactly as its user starts it. Once the program has painted a top-level
// window and its event loop then has nothing left to do, the probe writes
// "idle <paint events> <top-level paint events> <app> <shown> <painted>
// <idle>" to the file descriptor named by TIDEWELL_STARTUP_PROBE_FD and quits
// the program. The last four are CLOCK_MONOTONIC nanoseconds: the
// application object made, the first top-level window shown, its first
// paint, and the idle pass.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

class StartupProbe : public QObject {
public:
    StartupProbe(int fd, QObject *parent) : QObject(parent), m_fd(fd), m_appNs(monotonicNs()) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool window = watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow();
        if (event->type() == QEvent::Show && window && !m_shownNs)
            m_shownNs = monotonicNs();
        if (event->type() != QEvent::Paint || m_reported)
            return false;
        ++m_paints;
        if (window) {
            ++m_windowPaints;
            if (m_windowPaints == 1) {
                m_paintedNs = monotonicNs();
                waitForIdle();
            }
        }
        return false;
    }

private:
    // GLib runs an idle source only when no other source (posted events,
    // the display connection, due timers) has work: the loop is idle. Qt's
    // own dispatcher without GLib signals aboutToBlock only when nothing is
    // posted.
    void waitForIdle()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        using IdleAdd = unsigned (*)(int, int (*)(void *), void *, void (*)(void *));
        const auto idleAdd = reinterpret_cast<IdleAdd>(dlsym(RTLD_DEFAULT, "g_idle_add_full"));
        if (idleAdd && std::strstr(dispatcher->metaObject()->className(), "Glib")) {
            constexpr int kPriorityDefaultIdle = 200;
            idleAdd(kPriorityDefaultIdle, &StartupProbe::onGlibIdle, this, nullptr);
            return;
        }
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StartupProbe::report,
                Qt::SingleShotConnection);
    }

    static int onGlibIdle(void *probe)
    {
        static_cast<StartupProbe *>(probe)->report();
        return 0; // remove the source
    }

    void report()
    {
        if (m_reported)
            return;
        m_reported = true;
        char line[160];
        const int length = std::snprintf(line, sizeof line, "idle %d %d %lld %lld %lld %lld\n", m_paints,
                                         m_windowPaints, m_appNs, m_shownNs, m_paintedNs, monotonicNs());
        if (write(m_fd, line, size_t(length)) != length)
            std::_Exit(3);
        close(m_fd);
        QCoreApplication::quit();
    }

    int m_fd;
    long long m_appNs;
    long long m_shownNs = 0;
    long long m_paintedNs = 0;
    int m_paints = 0;
    int m_windowPaints = 0;
    bool m_reported = false;
};

void installProbe()
{
    const char *fd = std::getenv("TIDEWELL_STARTUP_PROBE_FD");
    if (!fd || !*fd)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new StartupProbe(std::atoi(fd), app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
