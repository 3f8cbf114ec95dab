// One process of a benchmark sample: started with its own environment, on
// all processors or only on the first two (as `taskset -c 0,1` starts it),
// its output to a file, and, for the program, the probe's reply read from a
// pipe. The wall time from start to exit, the peak resident memory and the
// reply come back.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

long long monotonicNs();   // CLOCK_MONOTONIC, as the probe's stamps

struct Launch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;   // set on top of the driver's own
    std::vector<std::string> unset;           // taken out of it
    bool twoCores = false;
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";   // empty: the driver's own stderr
    bool probe = false;          // give the probe its reply pipe (fd 3)
    int timeoutSeconds = 1800;
};

struct Exit {
    long long startNs = 0;       // just before the process was made
    double wallMs = 0;           // start to exit
    long peakKiB = 0;            // the child's ru_maxrss
    bool ok = false;             // exited 0 (and, with a probe, said "ok")
    std::string reply;           // the probe's last line, or why it failed
    std::string lastStep;        // the probe's last "step" line
    std::map<std::string, double> values;   // from "ok key=value …"
};

Exit run(const Launch &launch);

// The processors this machine has, and whether CPUs 0 and 1 are usable.
int processorCount();
bool twoCoresAvailable();

} // namespace bench
