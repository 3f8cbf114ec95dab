/*
 * Stores the samples of a run and turns them into one fixed-width table on stdout. Results is
 * filled through add and fail while commands run; printTable reads it afterwards, reduces the
 * sample lists to medians, sets those against the figure's targets and prints a row. Floors live
 * in the same map as figures and differ by their item string alone, so writer and reader must
 * spell it alike. Missing data travels as a null pointer, then as Medians with any false, and ends
 * as a skipped row or an empty cell.
 */
#include "bench/driver/Report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// sampleFloor in main.cpp spells this prefix itself when it adds a floor's samples; if the two
// differ, no floor is found and its columns fall back to "-".
constexpr const char *kItemFloor = "floor ";

std::string floorItem(int index)
{
    return kItemFloor + std::to_string(index);
}

// Returns a copy, so median can sort it while the stored samples keep the order of the runs.
std::vector<double> pick(const std::vector<Sample> &samples, double Sample::*field)
{
    std::vector<double> out;
    for (const Sample &s : samples)
        out.push_back(s.*field);
    return out;
}

// The precision is chosen before rounding: 4.256 gives "4.26", 43.21 gives "43.2", 1234.6 gives
// "1235", and 9.996 still takes the first branch and gives "10.00".
std::string ms(double value)
{
    char text[32];
    if (value < 10)
        std::snprintf(text, sizeof text, "%.2f", value);
    else if (value < 1000)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// 2.5 gives "2.50x" and 12.34 gives "12.3x".
std::string times(double ratio)
{
    return ratio < 10 ? fixed(ratio, 2) + "x" : fixed(ratio, 1) + "x";
}

// Medians of one figure at one place and core count.
struct Medians {
    // While this is false the other members are defaults, not measurements.
    bool any = false;
    double ms = 0, peakMiB = 0, addedMiB = 0;
    bool progressAlways = false;
    // Stays -1 when the figure has no floor or the floor has no samples. A measured 0 is shown but
    // not divided by.
    double floorMs = -1;
};

Medians mediansOf(const Results &results, const Command &command, const Figure &figure, const Place &place,
                  bool twoCores)
{
    Medians m;
    const std::vector<Sample> *samples = results.samples(command.key, figure.field, place, twoCores);
    if (!samples || samples->empty())
        return m;
    m.any = true;
    // The medians are taken independently, so the time and the memory on one row may come from
    // different runs.
    m.ms = median(pick(*samples, &Sample::ms));
    m.peakMiB = median(pick(*samples, &Sample::peakMiB));
    m.addedMiB = median(pick(*samples, &Sample::addedMiB));
    // all_of is true for an empty list; the early return above keeps that from counting as
    // progress shown.
    m.progressAlways = std::all_of(samples->begin(), samples->end(), [](const Sample &s) { return s.progressMs >= 0; });
    if (figure.floor >= 0)
        if (const auto *floors = results.samples(command.key, floorItem(figure.floor), place, twoCores);
            floors && !floors->empty())
            m.floorMs = median(pick(*floors, &Sample::ms));
    return m;
}

// "yes", "NO", or empty when no target holds at this size.
std::string verdict(const Figure &figure, const Medians &m, long long entries, std::string &targetText)
{
    std::string out;
    for (const Target &t : figure.targets) {
        // A target with `at` 0 holds at every size, any other at exactly that number of entries.
        if (t.at != 0 && t.at != entries)
            continue;
        // Added before judging, so a target without limits still appears in the table. The text is
        // appended to, so the caller has to pass a fresh string.
        targetText += (targetText.empty() ? "" : "; ") + t.text;
        const bool judged = t.maxMs > 0 || t.maxRatio > 0 || t.maxAddedMiB > 0 || t.progress;
        if (!judged || !m.any)
            continue;
        bool met = true;
        if (t.maxMs > 0)
            met = met && m.ms <= t.maxMs;
        // Without a floor time above 0 a ratio target counts as missed, and the same test guards
        // the division.
        if (t.maxRatio > 0)
            met = met && m.floorMs > 0 && m.ms / m.floorMs <= t.maxRatio;
        if (t.maxAddedMiB > 0)
            met = met && m.addedMiB <= t.maxAddedMiB;
        if (t.progress)
            met = met && m.progressAlways;
        // One miss is final: targets met, missed and met again go "yes", "NO", "NO".
        out = out == "NO" ? out : (met ? "yes" : "NO");
    }
    return out;
}

void printRow(const std::string &label, const std::string &kind, const std::string &entries, const std::string &time, const std::string &peak,
              const std::string &added, const std::string &floorName, const std::string &floorMs,
              const std::string &ratio, const std::string &time2, const std::string &ratio2,
              const std::string &target, const std::string &met)
{
    // These widths serve the heading and the rows alike. Longer text is not cut but pushes the
    // rest of its row to the right.
    std::printf("%-44s %-8s %9s %9s %8s %6s  %-29s %9s %8s %9s %8s  %-30s %s\n", label.c_str(), kind.c_str(),
                entries.c_str(), time.c_str(), peak.c_str(), added.c_str(),
                floorName.c_str(), floorMs.c_str(), ratio.c_str(), time2.c_str(), ratio2.c_str(), target.c_str(),
                met.c_str());
}

std::string kindOf(const Place &place)
{
    return place.kind.empty() ? "-" : place.kind;
}

std::string entriesOf(const Place &place)
{
    return place.entries ? grouped(place.entries) : "-";
}

} // namespace

// Works on its own copy, since sorting reorders it. For 4, 1, 3, 2 the sorted middle index is 2,
// and the values at 1 and 2 give 2.5. Returning early on an empty list keeps `middle - 1` from
// wrapping below zero.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
// before index 1 (six left) and index 4 (three left), giving 1,234,567.
std::string grouped(long long n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void Results::add(const std::string &command, const std::string &item, const Place &place, bool twoCores,
                  const Sample &sample)
{
    // The first sample under a key creates its list. Of the place, kind and entries alone identify
    // it; its paths play no part.
    m_samples[{command, item, place.kind, place.entries, twoCores}].push_back(sample);
}

void Results::fail(const std::string &command, const Place &place, bool twoCores, const std::string &why)
{
    // The empty item makes a failure cover the whole command at this place and core count. A later
    // reason replaces an earlier one.
    m_failures[{command, "", place.kind, place.entries, twoCores}] = why;
}

const std::vector<Sample> *Results::samples(const std::string &command, const std::string &item,
                                            const Place &place, bool twoCores) const
{
    // find, unlike operator[], leaves no empty list behind for a key that was never sampled. The
    // pointer leads into the map, so it must not outlive this object.
    const auto found = m_samples.find({command, item, place.kind, place.entries, twoCores});
    return found == m_samples.end() ? nullptr : &found->second;
}

const std::string *Results::failure(const std::string &command, const Place &place, bool twoCores) const
{
    const auto found = m_failures.find({command, "", place.kind, place.entries, twoCores});
    return found == m_failures.end() ? nullptr : &found->second;
}

void printTable(const std::vector<Command> &commands, const std::vector<std::vector<Place>> &places,
                const Results &results, const RunInfo &info)
{
    std::printf("\nTidewell, the real program driven by a preloaded probe: a fresh process per sample, medians of %d "
                "interleaved runs\n(sizes, floors and the two-core runs taking turns with each command); times in "
                "ms, memory in MiB\n(peak: the process's; +: while the figure's clock ran). Started %s on %d "
                "processors;\n2-core: on CPUs 0 and 1 only, as taskset -c 0,1%s.\n",
                info.runs, info.started.c_str(), info.processors, info.twoCores ? "" : " (not run)");
    std::printf("Load average (1, 5, 15 min) at the start: %s; at the end: %s\n\n", info.loadAtStart.c_str(),
                info.loadAtEnd.c_str());
    printRow("Command", "Data", "Entries", "Time", "Peak", "+MiB", "Floor", "Floor ms", "Ratio", "2-core", "2c ratio",
             "Target", "Met");
    std::printf("%s\n", std::string(200, '-').c_str());
    for (size_t c = 0; c < commands.size(); ++c) {
        const Command &command = commands[c];
        for (const Figure &figure : command.figures) {
            for (const Place &place : places[c]) {
                // A failure on all processors takes the place of the medians, even if earlier
                // rounds gave samples. The reason is printed in the floor's name column.
                if (const std::string *why = results.failure(command.key, place, false)) {
                    printRow(figure.label, kindOf(place), entriesOf(place), "failed", "", "", *why, "", "", "", "", "", "");
                    continue;
                }
                const Medians all = mediansOf(results, command, figure, place, false);
                if (!all.any)
                    continue;
                const Medians two = mediansOf(results, command, figure, place, true);
                std::string target;
                std::string met = verdict(figure, all, place.entries, target);
                // Takes the same target text a second time and is thrown away; passing `target`
                // again would print the text twice.
                std::string target2;
                const std::string met2 = two.any ? verdict(figure, two, place.entries, target2) : "";
                // A miss on two cores is added to the verdict, as in "yes (2-core: NO)"; a pass
                // there adds nothing.
                if (met2 == "NO")
                    met += " (2-core: NO)";
                if (command.key == "pdf" && place.entries >= 100000)
                    met += all.progressAlways ? "; progress shown" : "; no progress";
                // A negative memory growth is shown as 0, though verdict judges the value as it
                // is.
                printRow(figure.label, kindOf(place), entriesOf(place), ms(all.ms), fixed(all.peakMiB, 0),
                         fixed(std::max(0.0, all.addedMiB), 0),
                         figure.floor >= 0 ? command.floors[size_t(figure.floor)].name : "-",
                         all.floorMs >= 0 ? ms(all.floorMs) : "-",
                         all.floorMs > 0 ? times(all.ms / all.floorMs) : "-", two.any ? ms(two.ms) : "",
                         two.any && two.floorMs > 0 ? times(two.ms / two.floorMs) : "", target, met);
            }
            // The command's other floors, under its first figure set against one.
            if (&figure != &command.figures.front() && command.figures.front().floor >= 0)
                continue;
            for (size_t f = 0; f < command.floors.size(); ++f) {
                // A figure without a floor gets no extra rows. With floors 0, 1 and 2 and the
                // figure set against 0, rows follow for 1 and 2.
                if (int(f) == figure.floor || figure.floor < 0)
                    continue;
                for (const Place &place : places[c]) {
                    const auto *samples = results.samples(command.key, floorItem(int(f)), place, false);
                    const Medians fig = mediansOf(results, command, figure, place, false);
                    if (!samples || samples->empty() || !fig.any)
                        continue;
                    const double floorMs = median(pick(*samples, &Sample::ms));
                    const auto *samples2 = results.samples(command.key, floorItem(int(f)), place, true);
                    const Medians fig2 = mediansOf(results, command, figure, place, true);
                    // -1 marks a floor without two-core samples, which leaves the ratio cell
                    // empty.
                    const double floor2 = samples2 && !samples2->empty() ? median(pick(*samples2, &Sample::ms)) : -1;
                    printRow("  the same against another floor", kindOf(place), entriesOf(place), "", "", "", command.floors[f].name,
                             ms(floorMs), times(fig.ms / floorMs), "",
                             floor2 > 0 && fig2.any ? times(fig2.ms / floor2) : "", "", "");
                }
            }
        }
    }
    std::fflush(stdout);
}

} // namespace bench
