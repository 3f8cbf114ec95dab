// bench_tidewell: the benchmark of the real program, and the one table it
// prints (`bash scripts/tidewell.sh bench`). See bench/README.md for what
// each figure is, and for the quick way to measure one command:
//
//   TIDEWELL_BENCH_SIZES=10,10000     the log sizes (default 10,10000,100000,1000000)
//   TIDEWELL_BENCH_RUNS=3             samples of each figure (default 3)
//   TIDEWELL_BENCH_ONLY=view,sort     only these commands (the keys in Plan.cpp)
//   TIDEWELL_BENCH_DATA=typical       the kinds of log (default typical,distinct)
//   TIDEWELL_BENCH_TWO_CORES=0        no runs on two cores (default: at 1,000,000)
//   TIDEWELL_BENCH_CACHE=<folder>     where the logs are kept between runs
//
// Each command takes its turn in full: round after round, every log in turn
// (the order reversed every other round), and at each, the command and its
// floors in alternating order, then the same on two cores.
#include "bench/driver/Plan.h"
#include "bench/driver/Report.h"
#include "bench/driver/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bench {

namespace {

// The size at which measure adds runs on two cores.
constexpr long long kTwoCoreSize = 1000000;
constexpr long long kSmallLog = 10;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_tidewell: %s\n", what.c_str());
    std::exit(1);
}

// A variable set to nothing counts as unset and gives the default.
std::string env(const char *name, const std::string &otherwise = {})
{
    const char *value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// Empty parts are dropped: "10,,100," gives 10 and 100, and an empty text gives an empty list.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty())
            out.push_back(part);
    return out;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string now()
{
    const std::time_t t = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", std::localtime(&t));
    return text;
}

// A file that cannot be opened reads as empty, so the callers need no check of their own.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Does its best: a path that cannot be opened is passed over.
void syncPath(const std::string &path, int flags = O_RDONLY)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A copy on disk, synced, so that no sample pays for the last one's writing.
void copyFile(const std::string &from, const std::string &to)
{
    fs::create_directories(fs::path(to).parent_path());
    // copy_file refuses an existing target, so an older copy has to go first.
    fs::remove(to);
    fs::copy_file(from, to);
    syncPath(to);
    // The new name lives in the directory, which needs a sync of its own.
    syncPath(fs::path(to).parent_path().string(), O_RDONLY | O_DIRECTORY);
}

// Read through once, so a sample finds the file in memory as a second
// look at it would.
void warm(const std::string &path)
{
    // What is read is thrown away; the gain is the kernel's page cache. A missing file is skipped.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

// One X server for the whole run, on a display number it picks itself.
class XServer {
public:
    bool start()
    {
        // With -displayfd the server writes its chosen display number and a newline to this pipe
        // once it is ready, so the read below both waits for it and learns the number.
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // pipe() sets no close-on-exec flag, so this end stays open in Xvfb under the same
            // number.
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        // Without this, a server that failed to start would leave the read below waiting for good,
        // as the pipe would never reach its end.
        close(ready[1]);
        std::string number;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        // No number means the server ended or never ran; stop then reaps it if there is a child at
        // all.
        if (m_pid < 0 || number.empty()) {
            stop();
            return false;
        }
        m_display = ':' + number;
        return true;
    }
    void stop()
    {
        // After a failed fork m_pid is -1, and kill(-1) would signal every process the user may
        // signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        // Makes a second call do nothing, such as the destructor's after a failed start.
        m_pid = 0;
    }
    ~XServer() { stop(); }
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

// Lets run go on without X when the program is not installed. Empty parts of PATH are ignored.
bool onPath(const char *program)
{
    std::stringstream in(env("PATH"));
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class Bench {
public:
    Bench(Tools tools, std::string makeLogs) : m_tools(std::move(tools)), m_makeLogs(std::move(makeLogs)) {}

    void configure()
    {
        // The order given here is also the order of the table's rows.
        for (const std::string &n : split(env("TIDEWELL_BENCH_SIZES", "10,10000,100000,1000000")))
            m_sizes.push_back(std::atoll(n.c_str()));
        // Text that is no number reads as 0, which max turns into one run.
        m_runs = std::max(1, std::atoi(env("TIDEWELL_BENCH_RUNS", "3").c_str()));
        m_kinds = split(env("TIDEWELL_BENCH_DATA", "typical,distinct"));
        m_only = split(env("TIDEWELL_BENCH_ONLY"));
        // With two processors or fewer the pinned runs would have no fewer processors than the
        // plain ones, so more than two are required.
        m_twoCores = env("TIDEWELL_BENCH_TWO_CORES", "1") != "0" && twoCoresAvailable() && processorCount() > 2;
        m_cache = fs::absolute(env("TIDEWELL_BENCH_CACHE", BENCH_CACHE_DIR)).string();
        m_work = m_cache + "/work";
        // Checked before anything is made, since the kind becomes part of folder names and an
        // argument of the log maker.
        for (const std::string &kind : m_kinds)
            if (kind != "typical" && kind != "distinct")
                fail("TIDEWELL_BENCH_DATA takes typical and distinct, not " + kind);
        if (m_sizes.empty() || m_kinds.empty())
            fail("no sizes or no kinds of log to measure");
    }

    void run()
    {
        // Lives until this method returns, so the server outlasts all the commands that draw on
        // it.
        XServer x;
        const bool withX = onPath("Xvfb") && x.start();
        std::vector<Command> commands;
        // Keeps the plan's order, whatever order TIDEWELL_BENCH_ONLY names the commands in. The
        // plan is told whether there is an X server.
        for (Command &c : plan(m_tools, withX))
            if (m_only.empty() || std::find(m_only.begin(), m_only.end(), c.key) != m_only.end())
                commands.push_back(std::move(c));
        if (commands.empty())
            fail("TIDEWELL_BENCH_ONLY names no command of the plan");
        m_display = withX ? x.display() : "";

        RunInfo info;
        // Read before prepareLogs, so the work of making logs does not show in the starting load.
        info.loadAtStart = loadAverage();
        info.started = now();
        info.runs = m_runs;
        info.processors = processorCount();
        info.twoCores = m_twoCores;
        prepareLogs(commands);

        std::vector<std::vector<Place>> places;
        for (const Command &command : commands) {
            // Grows in step with `commands`, because printTable pairs the two by index.
            places.push_back(placesFor(command));
            measure(command, places.back());
        }
        info.loadAtEnd = loadAverage();
        printTable(commands, places, m_results, info);
        // Floor failures have no row of their own in the table, so they are listed under it.
        for (const std::string &why : m_floorFailures)
            std::printf("A floor failed: %s\n", why.c_str());
    }

private:
    // The typical log of 10000 entries lies in <cache>/typical-10000. The small log is the typical
    // one of 10 entries, whatever the kind and size asked for.
    Place place(const std::string &kind, long long entries) const
    {
        Place p;
        p.kind = kind;
        p.entries = entries;
        p.dir = m_cache + "/" + kind + "-" + std::to_string(entries);
        p.smallLog = m_cache + "/typical-" + std::to_string(kSmallLog)
            + "/home/.local/share/Tidewell/Tidewell/tidewell-log.sqlite";
        p.work = m_work;
        return p;
    }

    std::vector<Place> placesFor(const Command &command) const
    {
        // A command that needs no log gets a single place with no kind and 0 entries; the table
        // shows both as "-".
        if (command.use == LogUse::None) {
            Place p;
            p.work = m_work;
            return {p};
        }
        std::vector<Place> out;
        // Sizes below the command's minimum are left out, so commands may differ in their number
        // of places.
        for (const std::string &kind : m_kinds)
            for (long long n : m_sizes)
                if (n >= command.minEntries)
                    out.push_back(place(kind, n));
        return out;
    }

    // The logs, made once and kept (make_logs checks their stamps), and
    // the CSV files loaded into plain tables for the import's floor.
    void prepareLogs(const std::vector<Command> &commands)
    {
        // The small log is needed for SmallCopy even if size 10 was not asked for. The set keeps a
        // log that several commands share from being made twice.
        std::set<std::pair<std::string, long long>> needed{{"typical", kSmallLog}};
        bool csvTables = false;
        for (const Command &command : commands) {
            for (const Place &p : placesFor(command))
                if (!p.kind.empty())
                    needed.insert({p.kind, p.entries});
            csvTables = csvTables || command.key == "import-csv";
        }
        fs::create_directories(m_cache);
        for (const auto &[kind, n] : needed) {
            Launch make;
            make.argv = {m_makeLogs, m_cache, kind, std::to_string(n)};
            make.stderrPath.clear();   // its word of what it makes, to the terminal
            make.timeoutSeconds = 3600;
            if (!bench::run(make).ok)
                fail("the log of " + std::to_string(n) + " " + kind + " entries could not be made");
            const Place p = place(kind, n);
            if (csvTables && !fs::exists(p.csvTable())) {
                // Loaded under another name and renamed when complete, so an interrupted load is
                // not taken for a finished table next time. A leftover from such a load is removed
                // first.
                const std::string working = p.csvTable() + ".new";
                fs::remove(working);
                Launch load;
                load.argv = {m_tools.sqlite3, working, ".import --csv '" + p.csv() + "' t"};
                if (!bench::run(load).ok)
                    fail("the sqlite3 tool could not load " + p.csv());
                fs::rename(working, p.csvTable());
            }
        }
    }

    // Gives a sample an empty work folder. The runtime and cache folders lie outside it, so what
    // programs cache there carries over from sample to sample.
    void resetWork()
    {
        fs::remove_all(m_work);
        fs::create_directories(m_work + "/out");
        fs::create_directories(m_work + "/config");
        fs::create_directories(m_cache + "/runtime");
        // XDG_RUNTIME_DIR is meant to be open to its owner alone; replace sets exactly that,
        // whatever the umask left.
        fs::permissions(m_cache + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(m_cache + "/xdg-cache");
    }

    // The program's environment: the log's home, nothing of the caller's
    // desktop, and the probe.
    Launch programLaunch(const std::string &program, const std::string &script, const std::string &home,
                         bool onX) const
    {
        Launch l;
        l.argv = {program};
        l.probe = true;
        l.stderrPath = m_work + "/stderr.txt";
        // Taken out of the inherited environment first; LD_PRELOAD is set again below, and DISPLAY
        // only for a command that runs on X.
        l.unset = {"XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD", "SESSION_MANAGER"};
        l.env = {{"HOME", home},
                 {"XDG_CONFIG_HOME", m_work + "/config"},
                 {"XDG_CACHE_HOME", m_cache + "/xdg-cache"},
                 {"XDG_RUNTIME_DIR", m_cache + "/runtime"},
                 {"QT_QPA_PLATFORM", onX ? "xcb" : "offscreen"},
                 {"LD_PRELOAD", m_tools.probe},
                 {"TIDEWELL_PROBE_FD", "3"},
                 {"TIDEWELL_PROBE_SCRIPT", script}};
        if (onX)
            l.env["DISPLAY"] = m_display;
        return l;
    }

    std::string failureOf(const Exit &e) const
    {
        // Joins the reply and the last step reached, as in "timed out after 1800 s (at: <step>)".
        std::string why = e.reply + (e.lastStep.empty() ? "" : " (at: " + e.lastStep + ")");
        // Qt's notes on the offscreen platform's limits say nothing of the run.
        std::string err;
        std::stringstream lines(readFile(m_work + "/stderr.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("This plugin does not support") == std::string::npos
                && line.find("QStandardPaths:") == std::string::npos)
                err += line + '\n';
        // Keeps the last 400 bytes, where the final error usually stands.
        if (err.size() > 400)
            err = "…" + err.substr(err.size() - 400);
        // The reason is printed inside one table row, so it must not break the line.
        for (char &c : err)
            if (c == '\n')
                c = ' ';
        return err.empty() ? why : why + "; stderr: " + err;
    }

    // One run of the command, its figures kept unless `counted` is false;
    // false when it failed (and why is kept).
    bool sampleCommand(const Command &command, const Place &p, bool twoCores, bool counted = true)
    {
        // Comes before the copies below, as it deletes the work folder with the last sample's home
        // in it.
        resetWork();
        std::string home = m_work + "/home";
        const std::string logDir = "/.local/share/Tidewell/Tidewell";
        switch (command.use) {
        // Runs on the cached log itself, so what the program changes there stays for later
        // samples. The copying cases work on files that the next resetWork deletes.
        case LogUse::Cached:
            home = p.dir + "/home";
            break;
        case LogUse::Copy:
            copyFile(p.log(), home + logDir + "/tidewell-log.sqlite");
            break;
        case LogUse::WithoutCounter:
            copyFile(p.withoutCounter(), home + logDir + "/tidewell-log.sqlite");
            break;
        case LogUse::SmallCopy:
            copyFile(p.smallLog, home + logDir + "/tidewell-log.sqlite");
            break;
        case LogUse::None:
            fs::create_directories(home);
            break;
        }
        Launch l = programLaunch(m_tools.tidewell, command.script, home, command.onX);
        l.twoCores = twoCores;
        if (command.file)
            l.env["TIDEWELL_PROBE_FILE"] = command.file(p);
        // 0 leaves the variable out of the environment altogether.
        if (command.readMs)
            l.env["TIDEWELL_PROBE_READ_MS"] = std::to_string(command.readMs);
        if (command.other)
            l.env["TIDEWELL_PROBE_OTHER"] = command.other(home + logDir + "/tidewell-log.sqlite");
        const Exit e = bench::run(l);
        // Recorded even for the uncounted warm-up, so a command that fails there is not tried
        // again at that place on all processors.
        if (!e.ok) {
            m_results.fail(command.key, p, twoCores, failureOf(e));
            std::fprintf(stderr, "    failed: %s\n", failureOf(e).c_str());
            return false;
        }
        std::string shown;
        // All figures of a command come from this one process, so they share its peak memory.
        for (const Figure &figure : command.figures) {
            Sample s;
            s.peakMiB = double(e.peakKiB) / 1024;
            if (figure.field == "startup") {
                // Both stamps come from the monotonic clock: a start at 5,000,000,000 ns and idle
                // at 5,350,000,000 ns give 350 ms.
                s.ms = (e.values.at("idle_ns") - double(e.startNs)) / 1e6;
            } else {
                const auto found = e.values.find(figure.field);
                if (found == e.values.end()) {
                    // Figures handled before the missing one have already been added; the failure
                    // recorded here takes precedence in the table.
                    m_results.fail(command.key, p, twoCores, "the probe gave no " + figure.field);
                    return false;
                }
                s.ms = found->second;
                // Growth needs both readings: 30720 and 10240 KiB give 20 MiB. If one is missing
                // it stays 0.
                const auto kib = e.values.find(figure.field + "_kib"), kib0 = e.values.find(figure.field + "_kib0");
                if (kib != e.values.end() && kib0 != e.values.end())
                    s.addedMiB = (kib->second - kib0->second) / 1024;
            }
            // Without this value progressMs stays -1, which mediansOf takes as no dialog shown.
            if (const auto progress = e.values.find("progress"); progress != e.values.end())
                s.progressMs = progress->second;
            if (counted)
                m_results.add(command.key, figure.field, p, twoCores, s);
            char text[64];
            std::snprintf(text, sizeof text, " %s %.1f", figure.field.c_str(), s.ms);
            shown += text;
        }
        std::fprintf(stderr, "   %s\n", shown.c_str());
        return true;
    }

    // Told, and the figure is left without this floor at this size.
    void floorFailed(const Command &command, int index, const Place &p, bool twoCores, const std::string &why)
    {
        std::fprintf(stderr, "    floor %s failed: %s\n", command.floors[size_t(index)].name.c_str(), why.c_str());
        // Kept apart from m_results.fail, which would mark the command itself as failed here. The
        // floor is therefore tried again in later rounds.
        m_floorFailures.push_back(command.key + ", " + command.floors[size_t(index)].name + ", " + p.kind + " "
                                  + grouped(p.entries) + (twoCores ? " on 2 cores" : "") + ": " + why);
    }

    void sampleFloor(const Command &command, int index, const Place &p, bool twoCores)
    {
        resetWork();
        // Built after resetWork, so files copied for the floor land in the fresh folder.
        const Invocation inv = command.floors[size_t(index)].make(p);
        if (!inv.copyFrom.empty())
            copyFile(inv.copyFrom, inv.copyTo);
        Sample s;
        // A startup floor is itself a probed program, run with the "startup" script and timed from
        // process start to idle like the startup figure.
        if (inv.startup) {
            fs::create_directories(m_work + "/home");
            Launch l = programLaunch(inv.argv.front(), "startup", m_work + "/home", command.onX);
            l.twoCores = twoCores;
            const Exit e = bench::run(l);
            if (!e.ok) {
                floorFailed(command, index, p, twoCores, failureOf(e));
                return;
            }
            s.ms = (e.values.at("idle_ns") - double(e.startNs)) / 1e6;
            s.peakMiB = double(e.peakKiB) / 1024;
        } else {
            Launch l;
            l.argv = inv.argv;
            l.twoCores = twoCores;
            // A wall-clock floor is timed from outside and may send its output where it likes. Any
            // other floor prints its own milliseconds, which are read back from floor.txt.
            l.stdoutPath = inv.wallClock ? inv.stdoutPath : m_work + "/floor.txt";
            l.stderrPath = m_work + "/stderr.txt";
            const Exit e = bench::run(l);
            if (!e.ok) {
                // Without a probe the reply is empty unless the run timed out, so stderr has to
                // give the reason.
                floorFailed(command, index, p, twoCores, e.reply + " " + readFile(m_work + "/stderr.txt"));
                return;
            }
            s.ms = inv.wallClock ? e.wallMs : std::strtod(readFile(m_work + "/floor.txt").c_str(), nullptr);
            s.peakMiB = double(e.peakKiB) / 1024;
        }
        // Must match what floorItem in Report.cpp builds, or the table will not find these
        // samples.
        m_results.add(command.key, "floor " + std::to_string(index), p, twoCores, s);
        std::fprintf(stderr, "    floor %s %.1f\n", command.floors[size_t(index)].name.c_str(), s.ms);
    }

    void measure(const Command &command, const std::vector<Place> &places)
    {
        std::fprintf(stderr, "== %s\n", command.key.c_str());
        // Once, not counted: the program, its libraries and fonts read.
        std::fprintf(stderr, "  warming up\n");
        sampleCommand(command, places.front(), false, false);
        // Comes after the warm-up and reads the cached originals, from which the samples' copies
        // are made.
        for (const Place &p : places)
            if (!p.kind.empty())
                for (const std::string &file : {p.log(), p.backup(), p.csv()})
                    warm(file);
        // A command may ask for several samples per run: 3 runs of 2 samples make 6 rounds.
        for (int round = 0; round < m_runs * command.samplesPerRun; ++round) {
            std::vector<Place> order = places;
            if (round % 2)
                std::reverse(order.begin(), order.end());
            for (size_t i = 0; i < order.size(); ++i) {
                const Place &p = order[i];
                // false is a run on all processors, true one on the first two, added at the one
                // size kTwoCoreSize names.
                std::vector<bool> cores{false};
                if (m_twoCores && p.entries == kTwoCoreSize)
                    cores.push_back(true);
                // An odd sum puts the two-core run first, so neighbouring places in a round start
                // differently.
                if ((round + int(i)) % 2)
                    std::reverse(cores.begin(), cores.end());
                for (bool two : cores) {
                    // Looked up by core count, so a failure on two cores does not stop the runs on
                    // all processors. The floors are skipped along with the command.
                    if (m_results.failure(command.key, p, two))
                        continue;   // failed once: not again at this size
                    std::fprintf(stderr, "  %s %s %s, run %d%s\n", command.key.c_str(),
                                 p.kind.empty() ? "" : p.kind.c_str(),
                                 p.entries ? grouped(p.entries).c_str() : "", round + 1, two ? ", 2 cores" : "");
                    // In round 0 the first place runs the command before its floors and the second
                    // place after them, so slow drift of the machine does not weigh on one side
                    // alone.
                    const bool commandFirst = (round + int(i)) % 2 == 0;
                    if (commandFirst)
                        sampleCommand(command, p, two);
                    for (size_t f = 0; f < command.floors.size(); ++f)
                        sampleFloor(command, int(f), p, two);
                    if (!commandFirst)
                        sampleCommand(command, p, two);
                }
            }
        }
        // The next command's first resetWork makes the folder again.
        fs::remove_all(m_work);
    }

    Tools m_tools;
    std::string m_makeLogs;
    std::vector<long long> m_sizes;
    // An empty m_only selects the whole plan.
    std::vector<std::string> m_kinds, m_only;
    int m_runs = 3;
    bool m_twoCores = false;
    // m_work lies inside m_cache and is wiped for every sample; the logs beside it are kept.
    // m_display is empty when no X server runs.
    std::string m_cache, m_work, m_display;
    Results m_results;
    std::vector<std::string> m_floorFailures;
};

} // namespace

} // namespace bench

int main()
{
    // Filled by position, so the order has to follow that of the fields in Tools.
    bench::Tools tools{TIDEWELL_PROGRAM, BARE_PROGRAM, PROBE_LIBRARY, FLOOR_PROGRAM, SQLITE3_PROGRAM};
    if (tools.sqlite3.empty())
        bench::fail("the sqlite3 tool is missing (Debian package sqlite3)");
    bench::Bench bench(tools, MAKE_LOGS_PROGRAM);
    // Has to come before run, which relies on the sizes, kinds and folders it sets.
    bench.configure();
    bench.run();
    return 0;
}
