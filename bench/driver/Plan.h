// What the benchmark measures: each command the probe drives in the real
// program, the figures one run of it gives, the floors each figure is set
// against (measured on the same file in the same run), and the targets the
// figures are held to.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// The programs the plan runs.
struct Tools {
    std::string tidewell, bare, probe, floor, sqlite3;
};

// Where one sample runs: a cached log and the files made from it, and the
// sample's own scratch folder.
struct Place {
    std::string kind;   // typical | distinct; empty for start-up
    long long entries = 0;
    std::string dir;         // the cached folder of this log
    std::string smallLog;    // the cached 10-entry typical log
    std::string work;        // emptied before each sample
    std::string log() const { return dir + "/home/.local/share/Tidewell/Tidewell/tidewell-log.sqlite"; }
    std::string backup() const { return dir + "/backup.sqlite"; }
    std::string csv() const { return dir + "/export.csv"; }
    std::string withoutCounter() const { return dir + "/nocounter.sqlite"; }
    // The CSV file loaded into a plain table t (by the sqlite3 tool).
    std::string csvTable() const { return dir + "/csv-table.sqlite"; }
    std::string out(const std::string &name) const { return work + "/out/" + name; }
};

// One run of a floor: a process and how it is timed.
struct Invocation {
    std::vector<std::string> argv;
    std::string stdoutPath = "/dev/null";
    // From start to exit (the sqlite3 tool); else the milliseconds the
    // process prints itself.
    bool wallClock = false;
    // A fresh copy of `copyFrom` at `copyTo` before it runs (writing floors).
    std::string copyFrom, copyTo;
    // A window program timed by the probe from its start (start-up).
    bool startup = false;
};

struct Floor {
    std::string name;   // as the table shows it
    std::function<Invocation(const Place &)> make;
};

struct Target {
    std::string text;
    long long at = 1000000;   // the size it holds at; 0: every size
    double maxMs = 0, maxRatio = 0, maxAddedMiB = 0;
    bool progress = false;    // its progress dialog must show
};

struct Figure {
    std::string field;   // in the probe's reply
    std::string label;
    int floor = -1;      // the floor its ratio is to; -1: none
    std::vector<Target> targets;
};

enum class LogUse {
    Cached,           // the cached log itself (read only)
    Copy,             // a fresh copy of it
    WithoutCounter,   // a fresh copy of it without its counter table
    SmallCopy,        // a fresh copy of the 10-entry log
    None,             // start-up: no log
};

struct Command {
    std::string key;      // for TIDEWELL_BENCH_ONLY
    std::string script;   // the probe's
    LogUse use = LogUse::Cached;
    // TIDEWELL_PROBE_FILE for the sample; none when empty.
    std::function<std::string(const Place &)> file;
    int readMs = 0;
    long long minEntries = 0;
    std::vector<Figure> figures;
    std::vector<Floor> floors;
    // Start-up: X11 through an X server, else offscreen.
    bool onX = false;
    // Samples per run: start-up is cheap and swayed by the machine's load.
    int samplesPerRun = 1;
    // TIDEWELL_PROBE_OTHER: another program's command line, given the
    // sample's log.
    std::function<std::string(const std::string &log)> other = {};
};

std::vector<Command> plan(const Tools &tools, bool withX);

} // namespace bench
