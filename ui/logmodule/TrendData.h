// What the trend charts draw, gathered from the whole log in one pass: for
// each reading, at most a few thousand points however many entries the log
// holds. Where there are more, the time range is cut into buckets and each
// keeps its lowest and its highest reading, so a lone spike still shows.
// Readings outside a sane range for their kind (a typo such as 74 for a pH
// of 7.4, or 1e308) are counted but not plotted. The fifth chart is the
// saturation index of each test, as "Calculate SI" shows it for its four
// readings; a test whose readings cannot be rated is counted, not plotted.
#pragma once

#include "log/TestLog.h"

#include <atomic>

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tw {
class LogSnapshot;
}

namespace tw::ui {

enum class TrendReading { Ph, Temperature, Calcium, Alkalinity, SaturationIndex };
inline constexpr std::array<TrendReading, 5> kTrendReadings{
    TrendReading::Ph, TrendReading::Temperature, TrendReading::Calcium, TrendReading::Alkalinity,
    TrendReading::SaturationIndex};

// The reading the chart of `reading` draws, for the four readings' charts
// (the index's chart draws siOf of all four).
template <typename T>
const T &readingOf(const Readings<T> &readings, TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return readings.ph;
    case TrendReading::Temperature:
        return readings.temp;
    case TrendReading::Calcium:
        return readings.calcium;
    case TrendReading::Alkalinity:
    case TrendReading::SaturationIndex:
        break;
    }
    return readings.alkalinity;
}

struct TrendBand {
    double low;
    double high;
};

// The readings a chart plots; anything else is left out and said so. Every
// index that can be rated lies within the index's range.
TrendBand saneRange(TrendReading reading);
// The good range, shaded on the chart; none for the temperature.
std::optional<TrendBand> goodRange(TrendReading reading);

// One plotted point: an entry's reading. The entry's texts are looked up by
// id when the user points at it.
struct TrendSample {
    qint64 id = 0;
    qint64 timeMs = 0;
    double value = 0;
};

struct TrendSeries {
    std::vector<TrendSample> samples;   // time order
    bool thinned = false;               // buckets' lowest and highest only
    qint64 tests = 0;                   // plotted readings, before thinning
    qint64 leftOut = 0;                 // outside the sane range
    qint64 outsideGood = 0;             // plotted, but outside the good range
    qint64 firstMs = 0, lastMs = 0;     // of the plotted readings
    TrendSample latest;
    double low = 0, high = 0;           // of the plotted readings
};

// The saturation index "Calculate SI" shows for these readings, as a
// number (the two-decimal figure), worked out from the stored numbers by
// siOf (a few table look-ups, some 0.2 µs a test); nullopt when they cannot
// be rated. The sets seen last are remembered in a table of fixed size, as
// a log repeats them often.
class SiFigures {
public:
    static constexpr std::size_t kKept = 1 << 15;

    std::optional<double> of(const TestLog::ReadingValues &entry);
    // The figure of each of `entries`, in their order.
    std::vector<std::optional<double>> of(const std::vector<TestLog::ReadingValues> &entries);

private:
    struct Key {
        std::array<quint64, 4> bits;
        bool operator==(const Key &) const = default;
    };
    static Key keyOf(const Readings<double> &readings);
    static std::size_t slotOf(const Key &key);
    struct Kept {
        Key key;
        std::optional<double> figure;
        bool used = false;
    };
    std::vector<Kept> m_kept = std::vector<Kept>(kKept);
    // Of every kTrial asked, how many were known; when few, the next
    // kPassBy are worked out without the table.
    static constexpr int kTrial = 4096;
    static constexpr int kPassBy = 1 << 16;
    int m_asked = 0, m_found = 0, m_passing = 0;
};

struct TrendData {
    qint64 entries = 0;
    qint64 fromMs = 0, toMs = 0;        // every entry's time
    std::array<TrendSeries, kTrendReadings.size()> series;

    const TrendSeries &of(TrendReading reading) const { return series[std::size_t(reading)]; }
};

// Gathers the data entry by entry, in any order, in memory that does not
// grow with the log beyond `kKeepAll` entries: buckets start an hour wide
// and double their width whenever there would be more than `kMaxBuckets`.
class TrendDataBuilder {
public:
    static constexpr std::size_t kKeepAll = 1500;
    static constexpr std::size_t kMaxBuckets = 1200;

    void add(const TestLog::ReadingValues &entry);
    TrendData finish();

private:
    struct Extremes {
        TrendSample low, high;
        bool any = false;
    };
    struct Bucket {
        std::array<Extremes, kTrendReadings.size()> readings;
    };
    // An entry's value on each chart; NaN where it is left out.
    struct Point {
        qint64 id = 0;
        qint64 timeMs = 0;
        std::array<double, kTrendReadings.size()> values{};
    };
    Point pointOf(const TestLog::ReadingValues &entry, std::optional<double> si);
    void count(std::size_t reading, const Point &point);
    void addToBuckets(const Point &point);
    static void merge(Extremes &into, const Extremes &from);
    void widen();

    TrendData m_data;
    SiFigures m_si;
    std::vector<Point> m_all;   // while the log is small
    bool m_keepingAll = true;
    qint64 m_width = 3600 * 1000;
    std::unordered_map<qint64, Bucket> m_buckets;
    // The bucket of the last entry added: a log's entries come mostly in
    // their order of time.
    qint64 m_lastIndex = 0;
    Bucket *m_last = nullptr;
};

// The same for entries already at hand (their readings read as numbers).
TrendData trendDataOf(const QList<LogEntry> &entries);

// The whole log (or the tests `within`) through TrendDataBuilder, as it is
// now or at a moment held; `stop` set ends the pass early. On failure, the
// log's own words.
LogResult<TrendData> loadTrendData(TestLog &log, const LogSpan *within = nullptr);
LogResult<TrendData> loadTrendData(LogSnapshot &moment, const LogSpan *within = nullptr,
                                   const std::atomic<bool> *stop = nullptr);

} // namespace tw::ui
