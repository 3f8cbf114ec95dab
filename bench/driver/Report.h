// The samples of a run and the one table made of them: every figure at every
// size and kind of log, its median time and memory, its floor's median in
// the same run, their ratio, the same on two cores, and its target.
#pragma once

#include "bench/driver/Plan.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace bench {

struct Sample {
    double ms = 0;
    double peakMiB = 0;    // the process's peak resident memory
    double addedMiB = 0;   // the peak's growth while the figure's clock ran
    double progressMs = -1;   // when a progress dialog showed (-1: never)
};

// The median; of an even count, the mean of the middle two.
double median(std::vector<double> values);

class Results {
public:
    // `item`: a figure's field, or "floor <index>".
    void add(const std::string &command, const std::string &item, const Place &place, bool twoCores,
             const Sample &sample);
    void fail(const std::string &command, const Place &place, bool twoCores, const std::string &why);
    const std::vector<Sample> *samples(const std::string &command, const std::string &item, const Place &place,
                                       bool twoCores) const;
    const std::string *failure(const std::string &command, const Place &place, bool twoCores) const;

private:
    using Key = std::tuple<std::string, std::string, std::string, long long, bool>;
    std::map<Key, std::vector<Sample>> m_samples;
    std::map<Key, std::string> m_failures;
};

struct RunInfo {
    std::string loadAtStart, loadAtEnd;
    int runs = 0;
    int processors = 0;
    bool twoCores = false;
    std::string started;
};

// `places` for each command, in the plan's order.
void printTable(const std::vector<Command> &commands, const std::vector<std::vector<Place>> &places,
                const Results &results, const RunInfo &info);

std::string grouped(long long n);   // 1,000,000

} // namespace bench
