/*
 * Starts one child process with a given environment, processor set and output files, waits for it
 * under a time limit, and hands back its wall time, peak memory and probe reply. run builds the
 * argument and environment arrays before fork, and becomeChild does the rest of the setup between
 * fork and exec. The parent then reads the reply pipe until it closes or, without a probe, waits
 * on a pidfd; both ways end in wait4. On a timeout the child's whole process group is killed.
 */
#include "bench/driver/Spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// main.cpp passes the same number to the probe in TIDEWELL_PROBE_FD; the two must agree.
constexpr int kProbeFd = 3;

// Removal comes before setting, so a name in both `unset` and `env` ends up set. main.cpp relies
// on this for LD_PRELOAD and DISPLAY.
std::vector<std::string> environmentFor(const Launch &launch)
{
    std::map<std::string, std::string> all;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Splits at the first '=', so A=b=c is the name A with the value b=c.
        const size_t eq = text.find('=');
        all[text.substr(0, eq)] = eq == std::string::npos ? "" : text.substr(eq + 1);
    }
    for (const std::string &name : launch.unset)
        all.erase(name);
    for (const auto &[name, value] : launch.env)
        all[name] = value;
    std::vector<std::string> out;
    for (const auto &[name, value] : all)
        out.push_back(name + '=' + value);
    return out;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const Launch &launch, char *const *argv, char *const *envp, int replyFd)
{
    setpgid(0, 0);   // its own group, so a stuck run goes whole
    // The processor mask survives exec and is inherited by threads and children, so the whole
    // program stays on these two.
    if (launch.twoCores) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(0, &cpus);
        CPU_SET(1, &cpus);
        if (sched_setaffinity(0, sizeof cpus, &cpus) != 0)
            _exit(126);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(launch.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // (Opening /dev/stderr afresh would truncate the file it stands for.)
    const int err = launch.stderrPath.empty() ? STDERR_FILENO
                                              : open(launch.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 stands for failed setup and 127 for a failed execve; being nonzero, both make run report
    // the sample as not ok.
    if (in < 0 || out < 0 || err < 0)
        _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (err != STDERR_FILENO)
        dup2(err, STDERR_FILENO);
    // dup2 onto the same number would leave close-on-exec set, so here the flag is cleared
    // instead. Otherwise the copy on fd 3 lacks the flag and the original closes at exec.
    if (replyFd == kProbeFd)
        fcntl(kProbeFd, F_SETFD, 0);
    else if (replyFd >= 0)
        dup2(replyFd, kProbeFd);
    execve(argv[0], argv, envp);
    _exit(127);
}

// A later line replaces an earlier one of its sort. "ok a=5 b=2.5" stores a as 5 and b as 2.5;
// words without '=' are passed over.
void parseReply(Exit &exit, const std::string &line)
{
    if (line.rfind("step ", 0) == 0) {
        exit.lastStep = line.substr(5);
        return;
    }
    exit.reply = line;
    if (line.rfind("ok", 0) != 0)
        return;
    std::istringstream words(line.substr(2));
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            exit.values[word.substr(0, eq)] = std::strtod(word.c_str() + eq + 1, nullptr);
    }
}

} // namespace

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

int processorCount()
{
    return int(sysconf(_SC_NPROCESSORS_ONLN));
}

// Asks what this process may use, not what the machine has. The mask is read only after the call
// has filled it.
bool twoCoresAvailable()
{
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_ISSET(0, &allowed) && CPU_ISSET(1, &allowed);
}

Exit run(const Launch &launch)
{
    // Done before fork because allocating is not async-signal-safe in the child. The pointers lead
    // into these strings, which must stay unchanged until exec.
    std::vector<std::string> env = environmentFor(launch);
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = launch.argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int reply[2] = {-1, -1};
    if (launch.probe) {
        if (pipe2(reply, O_CLOEXEC) != 0)
            std::abort();
    }
    Exit exit;
    // Taken before fork, so the wall time includes making the process.
    exit.startNs = monotonicNs();
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        // The write end without close-on-exec, as fd 3 only.
        becomeChild(launch, argv.data(), envp.data(), reply[1]);
    }
    // Called on both sides, so the group exists whichever process runs first and a later
    // kill(-pid) finds it.
    setpgid(pid, pid);
    bool timedOut = false;
    if (launch.probe) {
        // While the parent held a write end, read would never report the end of the pipe.
        close(reply[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeoutSeconds);
        std::string pending;
        for (;;) {
            // Worked out anew on each pass, so the limit covers the whole run and not the gap
            // between two replies.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waitFor{reply[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&waitFor, 1, int(std::min<long long>(left.count(), 1 << 30))) == 0) {
                timedOut = true;
                break;
            }
            char buffer[4096];
            const ssize_t n = read(reply[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
            // A read may stop in mid-line: "ok a=1\nste" yields one parsed line, and "ste" waits
            // for the next read.
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                parseReply(exit, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        close(reply[0]);
        if (timedOut)
            kill(-pid, SIGKILL);
    }
    if (!launch.probe) {
        // Waited for without waking: its pidfd becomes readable at its exit.
        const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
        pollfd waitFor{pidfd, POLLIN, 0};
        if (pidfd >= 0 && poll(&waitFor, 1, launch.timeoutSeconds * 1000) == 0) {
            timedOut = true;
            kill(-pid, SIGKILL);
        }
        if (pidfd >= 0)
            close(pidfd);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the resources of this child alone; ru_maxrss is in KiB on Linux.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    exit.wallMs = double(monotonicNs() - exit.startNs) / 1e6;
    exit.peakKiB = usage.ru_maxrss;
    const bool exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A timeout overrides whatever the probe had said before.
    if (timedOut)
        exit.reply = "timed out after " + std::to_string(launch.timeoutSeconds) + " s";
    else if (launch.probe && exit.reply.empty())
        exit.reply = "the probe never answered (exit status " + std::to_string(status) + ")";
    exit.ok = !timedOut && exitedOk && (!launch.probe || exit.reply.rfind("ok", 0) == 0);
    return exit;
}

} // namespace bench
