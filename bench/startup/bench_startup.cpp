// Start-up cost of Tidewell against a bare window linked to Qt Widgets alone.
// Each sample is a fresh process of the real executable, from spawn until
// the first idle pass of its event loop after it painted its first top-level
// window (told by the preloaded probe), and the child's peak resident memory.
// The two programs run interleaved, offscreen and then on an X server (one
// Xvfb started for the run).
//   bench_startup [rounds [program]]   (another build of tidewell, to compare)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kProbeFd = 3;
constexpr int kReplyTimeoutMs = 60'000;

struct Sample {
    double ms = 0;
    double cpuMs = 0; // user and system time of the whole process, its exit included
    long peakKiB = 0;
    int paints = 0;
    int windowPaints = 0;
    // Where the time went: spawn to the application object, to the window
    // shown, to its first paint, to the idle pass.
    double appMs = 0, shownMs = 0, paintedMs = 0, idleMs = 0;
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

// A pipe whose ends sit above the descriptors a child is given, so a dup2
// onto a low number never lands on one of them.
void highPipe(int ends[2], bool inheritWriteEnd)
{
    int raw[2];
    if (pipe(raw) != 0)
        fail("pipe failed");
    ends[0] = fcntl(raw[0], F_DUPFD_CLOEXEC, 10);
    ends[1] = fcntl(raw[1], inheritWriteEnd ? F_DUPFD : F_DUPFD_CLOEXEC, 10);
    close(raw[0]);
    close(raw[1]);
    if (ends[0] < 0 || ends[1] < 0)
        fail("fcntl failed");
}

// Reads one line, waiting at most the timeout; empty on timeout or EOF.
std::string readLine(int fd)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waitFor{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&waitFor, 1, int(left.count())) <= 0)
            return {};
        char c;
        if (read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    return line;
}

class Environment {
public:
    // The caller's environment without the variables a run sets itself.
    Environment()
    {
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (name != "QT_QPA_PLATFORM" && name != "DISPLAY" && name != "WAYLAND_DISPLAY"
                && name != "LD_PRELOAD" && name != "TIDEWELL_STARTUP_PROBE_FD")
                m_entries.push_back(text);
        }
    }
    void set(const std::string &name, const std::string &value) { m_entries.push_back(name + '=' + value); }
    std::vector<char *> pointers()
    {
        std::vector<char *> result;
        for (std::string &entry : m_entries)
            result.push_back(entry.data());
        result.push_back(nullptr);
        return result;
    }

private:
    std::vector<std::string> m_entries;
};

Sample runOnce(const char *program, Environment &environment)
{
    int reply[2];
    highPipe(reply, false);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reply[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *args[] = {const_cast<char *>(program), nullptr};
    std::vector<char *> env = environment.pointers();

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, args, env.data()) != 0)
        fail(std::string("cannot start ") + program);
    close(reply[1]);
    const std::string line = readLine(reply[0]);
    const auto idle = std::chrono::steady_clock::now();
    close(reply[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (line.empty())
        kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample sample;
    long long app = 0, shown = 0, painted = 0, idleNs = 0;
    if (line.empty()
        || std::sscanf(line.c_str(), "idle %d %d %lld %lld %lld %lld", &sample.paints,
                       &sample.windowPaints, &app, &shown, &painted, &idleNs) != 6)
        fail(std::string(program) + " never reported an idle loop after its first paint");
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    sample.appMs = double(app - startNs) / 1e6;
    sample.shownMs = double(shown - app) / 1e6;
    sample.paintedMs = double(painted - shown) / 1e6;
    sample.idleMs = double(idleNs - painted) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(std::string(program) + " did not exit cleanly");
    if (sample.windowPaints < 1)
        fail(std::string(program) + " reported idle without painting a window");
    sample.ms = std::chrono::duration<double, std::milli>(idle - start).count();
    sample.peakKiB = usage.ru_maxrss;
    sample.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return sample;
}

// One X server for the whole run, on a display number it picks itself.
class Xvfb {
public:
    bool start()
    {
        int ready[2];
        highPipe(ready, true);
        const std::string fd = std::to_string(ready[1]);
        const char *args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr,
                                         const_cast<char **>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(ready[0]);
            return false;
        }
        const std::string number = readLine(ready[0]);
        close(ready[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        m_display = ':' + number.substr(0, number.size() - 1);
        return true;
    }
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }
    ~Xvfb() { stop(); }
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Series {
    std::vector<Sample> samples;
    double medianMs() const { return median(pick(&Sample::ms)); }
    double medianKiB() const { return median(pick(&Sample::peakKiB)); }
    double medianCpuMs() const { return median(pick(&Sample::cpuMs)); }
    double medianPaints() const { return median(pick(&Sample::paints)); }
    void printPhases(const char *name) const
    {
        std::printf("  %-12s: %7.1f ms to the application, %5.1f to shown, %5.1f to painted, "
                    "%5.1f to idle\n",
                    name, median(pick(&Sample::appMs)), median(pick(&Sample::shownMs)),
                    median(pick(&Sample::paintedMs)), median(pick(&Sample::idleMs)));
    }
    template <typename Field>
    std::vector<double> pick(Field field) const
    {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(double(sample.*field));
        return values;
    }
};

void runPlatform(const char *label, const char *program, Environment environment, int rounds)
{
    environment.set("LD_PRELOAD", STARTUP_PROBE);
    environment.set("TIDEWELL_STARTUP_PROBE_FD", std::to_string(kProbeFd));
    // Warm the file cache and the font cache before anything counts.
    for (int i = 0; i < 2; ++i) {
        runOnce(BARE_PROGRAM, environment);
        runOnce(program, environment);
    }
    Series bare, tidewell;
    std::vector<double> timeRatios, memoryRatios;
    for (int i = 0; i < rounds; ++i) {
        // Alternate the order too, so drift in the machine's load and
        // whatever one run leaves for the next hit both alike.
        Sample b, t;
        if (i % 2 == 0) {
            b = runOnce(BARE_PROGRAM, environment);
            t = runOnce(program, environment);
        } else {
            t = runOnce(program, environment);
            b = runOnce(BARE_PROGRAM, environment);
        }
        bare.samples.push_back(b);
        tidewell.samples.push_back(t);
        timeRatios.push_back(t.ms / b.ms);
        memoryRatios.push_back(double(t.peakKiB) / double(b.peakKiB));
    }
    std::printf("%s, median of %d interleaved runs each\n", label, rounds);
    std::printf("  bare window : %7.1f ms  %7.0f KiB peak  %4.0f paint events\n", bare.medianMs(),
                bare.medianKiB(), bare.medianPaints());
    std::printf("  Tidewell    : %7.1f ms  %7.0f KiB peak  %4.0f paint events\n", tidewell.medianMs(),
                tidewell.medianKiB(), tidewell.medianPaints());
    std::printf("  ratio       : %7.3f x time   %5.3f x peak memory (medians; target <= 1.15)\n",
                tidewell.medianMs() / bare.medianMs(), tidewell.medianKiB() / bare.medianKiB());
    std::printf("  paired      : %7.3f x time   %5.3f x peak memory (median of the runs' ratios)\n",
                median(timeRatios), median(memoryRatios));
    std::printf("  processor   : %7.1f ms bare, %.1f ms Tidewell, %5.3f x (less swayed by the "
                "machine's load than wall time)\n",
                bare.medianCpuMs(), tidewell.medianCpuMs(), tidewell.medianCpuMs() / bare.medianCpuMs());
    bare.printPhases("bare window");
    tidewell.printPhases("Tidewell");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;
    const char *program = argc > 2 ? argv[2] : TIDEWELL_PROGRAM;
    std::printf("Start-up: spawn until the first idle pass after the first paint of a window\n");

    Environment offscreen;
    offscreen.set("QT_QPA_PLATFORM", "offscreen");
    runPlatform("offscreen", program, offscreen, rounds);

    Xvfb server;
    if (!server.start()) {
        std::printf("X server (Xvfb): not started, skipped\n");
        return 0;
    }
    Environment x11;
    x11.set("QT_QPA_PLATFORM", "xcb");
    x11.set("DISPLAY", server.display());
    runPlatform(("X server (Xvfb " + server.display() + ")").c_str(), program, x11, rounds);
    return 0;
}
