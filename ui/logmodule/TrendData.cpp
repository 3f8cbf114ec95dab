/*
 * Gathers log entries into one series per reading, with exact figures and a bounded number of
 * points. A loader hands entries to TrendDataBuilder::add(), which turns each into a point of five
 * values, NaN standing for left out, counts it, and then keeps it whole or merges it into time
 * buckets. finish() builds the sorted samples from whichever store is in use. For a snapshot, a
 * second thread reads while the calling thread builds, with Stretches as the queue between them;
 * the builder itself has no lock and stays on one thread.
 */
#include "ui/logmodule/TrendData.h"

#include "core/Chemistry.h"
#include "core/LooseValue.h"
#include "log/LogSnapshot.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw::ui {

namespace {

// Compares unequal even to itself, so it has to be tested with std::isnan.
constexpr double kLeftOut = std::numeric_limits<double>::quiet_NaN();

// Both ends belong to the band: a pH of 7.8 is still good. NaN and infinities lie in no band,
// which is how unreadable numbers come to be left out.
bool within(double value, const TrendBand &band)
{
    return std::isfinite(value) && value >= band.low && value <= band.high;
}

// Division rounded down, also for times before 1970. With an hour's width, -1 ms goes to bucket
// -1; plain division would put it in bucket 0 and make that one two hours wide. An exact multiple
// such as -3600000 has no remainder and stays at -1.
qint64 bucketOf(qint64 timeMs, qint64 width)
{
    return timeMs / width - (timeMs % width < 0 ? 1 : 0);
}

// Orders by time and then by id, so that entries of the same moment have a fixed order however
// they arrive.
bool earlier(const TrendSample &a, const TrendSample &b)
{
    return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.id < b.id;
}

} // namespace

TrendBand saneRange(TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return {0, 14};
    case TrendReading::Temperature:
        return {-40, 212};   // °F: frozen to boiling, with room for a cold thermometer
    case TrendReading::Calcium:
    case TrendReading::Alkalinity:
        break;
    case TrendReading::SaturationIndex:
        // The tables' factors and a pH of 0 to 14, less 12.1.
        return {-20, 20};
    }
    return {0, 5000};   // ppm
}

std::optional<TrendBand> goodRange(TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return TrendBand{7.2, 7.8};
    case TrendReading::Temperature:
        return std::nullopt;
    case TrendReading::Calcium:
        return TrendBand{200, 400};
    case TrendReading::Alkalinity:
        break;
    case TrendReading::SaturationIndex:
        return TrendBand{-0.5, 0.5};   // "SI is ok"
    }
    return TrendBand{80, 120};
}

std::size_t SiFigures::slotOf(const Key &key)
{
    quint64 h = 0;
    for (quint64 b : key.bits)
        h = (h ^ b) * 0x100000001b3ULL;
    // The multiplication carries upwards only, and doubles such as 80 or 200 have nothing but
    // zeros in their low bits. The remainder by a power of two looks at low bits alone, so the
    // high ones are folded down first; otherwise common readings would crowd into few slots.
    return std::size_t(h ^ (h >> 29)) % kKept;
}

// Compares readings by their bits rather than as numbers: a NaN finds itself again, which == on
// doubles would not allow, while 0 and -0 merely take separate places.
SiFigures::Key SiFigures::keyOf(const Readings<double> &readings)
{
    Key key;
    for (std::size_t i = 0; i < 4; ++i)
        std::memcpy(&key.bits[i], &(readings.*kReadingFields<double>[i]), sizeof(double));
    return key;
}

std::optional<double> SiFigures::of(const TestLog::ReadingValues &e)
{
    // Where the sets seldom repeat, the table only costs a wait on memory.
    if (m_passing > 0) {
        --m_passing;
        return siOf(e.readings);
    }
    const Key key = keyOf(e.readings);
    Kept &kept = m_kept[slotOf(key)];
    const bool known = kept.used && kept.key == key;
    // A slot holds one set, and a new one simply replaces it. That a set cannot be rated is
    // remembered as well, so `used`, not an empty figure, marks a slot as filled.
    if (!known)
        kept = {key, siOf(e.readings), true};
    m_found += known;
    if (++m_asked == kTrial) {
        // Fewer than 512 hits in 4096 lookups switch the table off for the next 65536 entries.
        // After that a new trial begins, with the slots still filled from before.
        if (m_found < kTrial / 8)
            m_passing = kPassBy;
        m_asked = m_found = 0;
    }
    return kept.figure;
}

std::vector<std::optional<double>> SiFigures::of(const std::vector<TestLog::ReadingValues> &entries)
{
    std::vector<std::optional<double>> figures;
    figures.reserve(entries.size());
    for (const TestLog::ReadingValues &e : entries)
        figures.push_back(of(e));
    return figures;
}

// A typo such as a pH of 74 becomes NaN on its own chart and leaves the entry's other readings
// alone. The index arrives worked out and is not checked against its range here.
TrendDataBuilder::Point TrendDataBuilder::pointOf(const TestLog::ReadingValues &entry, std::optional<double> si)
{
    Point point{entry.id, entry.testedAtMs, {}};
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        const TrendReading reading = kTrendReadings[r];
        double value = kLeftOut;
        if (reading == TrendReading::SaturationIndex)
            value = si.value_or(kLeftOut);
        else if (within(readingOf(entry.readings, reading), saneRange(reading)))
            value = readingOf(entry.readings, reading);
        point.values[r] = value;
    }
    return point;
}

void TrendDataBuilder::add(const TestLog::ReadingValues &entry)
{
    // The first entry sets both ends whatever its time, as the initial zeros are no real time.
    // Entries with every reading left out still widen the range.
    if (m_data.entries == 0 || entry.testedAtMs < m_data.fromMs)
        m_data.fromMs = entry.testedAtMs;
    if (m_data.entries == 0 || entry.testedAtMs > m_data.toMs)
        m_data.toMs = entry.testedAtMs;
    ++m_data.entries;
    const Point point = pointOf(entry, m_si.of(entry));
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r)
        count(r, point);

    if (m_keepingAll) {
        m_all.push_back(point);
        if (m_all.size() <= kKeepAll)
            return;
        // Entry 1501 ends the keeping of whole points. It is already in m_all, so the loop moves
        // it into the buckets with the rest and it must not be added again below.
        m_keepingAll = false;
        for (const Point &kept : m_all)
            addToBuckets(kept);
        m_all = {};
        return;
    }
    addToBuckets(point);
}

// The figures a chart states whatever it plots: how many, from when to
// when, the latest, how many outside the good range or left out.
void TrendDataBuilder::count(std::size_t r, const Point &point)
{
    const TrendReading reading = kTrendReadings[r];
    const double value = point.values[r];
    TrendSeries &c = m_data.series[r];
    if (std::isnan(value)) {
        ++c.leftOut;
        return;
    }
    const TrendSample sample{point.id, point.timeMs, value};
    // The first plotted reading sets all the figures; compared with the initial zeros, a lowest pH
    // of 7.2 would come out as 0.
    if (c.tests == 0) {
        c.firstMs = c.lastMs = point.timeMs;
        c.low = c.high = value;
        c.latest = sample;
    } else {
        c.firstMs = std::min(c.firstMs, point.timeMs);
        c.lastMs = std::max(c.lastMs, point.timeMs);
        c.low = std::min(c.low, value);
        c.high = std::max(c.high, value);
        // Entries may come in any order, so the latest is found by comparing; at the same moment
        // the higher id wins.
        if (earlier(c.latest, sample))
            c.latest = sample;
    }
    ++c.tests;
    if (const auto good = goodRange(reading); good && !within(value, *good))
        ++c.outsideGood;
}

void TrendDataBuilder::addToBuckets(const Point &point)
{
    const qint64 index = bucketOf(point.timeMs, m_width);
    if (!m_last || index != m_lastIndex) {
        m_last = &m_buckets[index];   // a map's elements stay where they are
        m_lastIndex = index;
    }
    Bucket &bucket = *m_last;
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        const double value = point.values[r];
        if (std::isnan(value))
            continue;
        const TrendSample sample{point.id, point.timeMs, value};
        // A single reading is both the lowest and the highest of its own small set, so merge()
        // serves single points and whole buckets alike.
        merge(bucket.readings[r], {sample, sample, true});
    }
    // Last, because widen() replaces the map, after which `bucket` and m_last no longer point at
    // anything.
    if (m_buckets.size() > kMaxBuckets)
        widen();
}

// Between equal values the earlier sample is kept. The outcome then does not depend on the order
// of merging, which in widen() is the arbitrary order of a hash map.
void TrendDataBuilder::merge(Extremes &into, const Extremes &from)
{
    if (!from.any)
        return;
    if (!into.any) {
        into = from;
        return;
    }
    if (from.low.value < into.low.value || (from.low.value == into.low.value && earlier(from.low, into.low)))
        into.low = from.low;
    if (from.high.value > into.high.value || (from.high.value == into.high.value && earlier(from.high, into.high)))
        into.high = from.high;
}

void TrendDataBuilder::widen()
{
    // One doubling may not be enough: 1201 buckets with even indices remain 1201 when halved, and
    // only the next round can pair them up.
    while (m_buckets.size() > kMaxBuckets) {
        m_width *= 2;
        std::unordered_map<qint64, Bucket> wider;
        wider.reserve(m_buckets.size() / 2 + 1);
        for (const auto &[index, bucket] : m_buckets) {
            // Halves rounding down, to agree with bucketOf() at the new width: -1 stays -1 and -3
            // becomes -2. Plain division would send -1 to 0, across the border between the two
            // sides.
            const qint64 to = index >= 0 ? index / 2 : (index - 1) / 2;
            auto [it, fresh] = wider.try_emplace(to, bucket);
            if (fresh)
                continue;
            for (std::size_t r = 0; r < kTrendReadings.size(); ++r)
                merge(it->second.readings[r], bucket.readings[r]);
        }
        m_buckets = std::move(wider);
    }
    m_last = nullptr;
}

// Works on a copy of the figures and leaves the stores untouched, so more entries may be added
// afterwards and finish() called again.
TrendData TrendDataBuilder::finish()
{
    TrendData data = m_data;
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        TrendSeries &series = data.series[r];
        series.thinned = !m_keepingAll;
        if (m_keepingAll) {
            for (const Point &point : m_all) {
                if (!std::isnan(point.values[r]))
                    series.samples.push_back({point.id, point.timeMs, point.values[r]});
            }
        } else {
            // The hash map has no order of its own, so the indices of the buckets with this
            // reading are sorted first. With at most two samples from each of 1200 buckets, a
            // series has no more than 2400 points.
            std::vector<qint64> order;
            order.reserve(m_buckets.size());
            for (const auto &[index, bucket] : m_buckets)
                if (bucket.readings[r].any)
                    order.push_back(index);
            std::sort(order.begin(), order.end());
            for (qint64 index : order) {
                const Extremes &x = m_buckets.at(index).readings[r];
                const bool lowFirst = earlier(x.low, x.high);
                series.samples.push_back(lowFirst ? x.low : x.high);
                // One entry can be both lowest and highest, when it is alone or all values are
                // equal; it is then plotted once.
                if (x.low.id != x.high.id)
                    series.samples.push_back(lowFirst ? x.high : x.low);
            }
        }
        // Points kept whole are still in order of arrival here, and the chart view's binary search
        // relies on order of time.
        std::stable_sort(series.samples.begin(), series.samples.end(), earlier);
    }
    return data;
}

TrendData trendDataOf(const QList<LogEntry> &entries)
{
    // Text that is no number becomes NaN, which the range check leaves out and count() records.
    auto number = [](const QString &text) {
        return tw::parseNumber(text.trimmed().toStdString()).value_or(std::nan(""));
    };
    TrendDataBuilder builder;
    for (const LogEntry &e : entries)
        builder.add({e.id, e.testedAt.toMSecsSinceEpoch(), convertReadings(e.readings, number)});
    return builder.finish();
}

LogResult<TrendData> loadTrendData(TestLog &log, const LogSpan *within)
{
    const LogResult<std::shared_ptr<LogSnapshot>> moment = log.snapshot();
    if (!moment.ok())
        return moment;
    LogResult<TrendData> out = loadTrendData(*moment.value, within);
    // The notice from taking the snapshot replaces whatever the scan left there.
    out.notice = moment.notice;
    return out;
}

namespace {

// Entries read on one thread and gathered on another, a stretch at a time:
// the read and the gathering take about as long, and so take half the time
// side by side. A few stretches wait at most, so memory stays flat.
class Stretches {
public:
    static constexpr std::size_t kEntries = 4096;
    static constexpr std::size_t kWaiting = 4;

    // The reader's: false once the gatherer has stopped.
    bool put(std::vector<TestLog::ReadingValues> &&stretch)
    {
        // Waits while four stretches are queued, which holds a fast reader back. With one being
        // filled and one being gathered, about six stretches of 4096 entries exist at a time.
        std::unique_lock<std::mutex> lock(m_lock);
        m_room.wait(lock, [this] { return m_ready.size() < kWaiting || m_stopped; });
        if (m_stopped)
            return false;
        m_ready.push_back(std::move(stretch));
        m_filled.notify_one();
        return true;
    }
    void finish()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_finished = true;
        m_filled.notify_one();
    }
    // The gatherer's: empty once the reader has finished.
    std::vector<TestLog::ReadingValues> take()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_filled.wait(lock, [this] { return !m_ready.empty() || m_finished; });
        // Reached when the reader has finished and the queue is drained, so stretches still
        // waiting are handed out first. An empty stretch means the end, hence the reader must not
        // put one in.
        if (m_ready.empty())
            return {};
        std::vector<TestLog::ReadingValues> stretch = std::move(m_ready.front());
        m_ready.pop_front();
        m_room.notify_one();
        return stretch;
    }
    void stop()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
        // Wakes a reader waiting for room; without this, the join after an early stop could wait
        // for ever.
        m_room.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_room, m_filled;
    std::deque<std::vector<TestLog::ReadingValues>> m_ready;
    bool m_finished = false;
    bool m_stopped = false;
};

} // namespace

LogResult<TrendData> loadTrendData(LogSnapshot &moment, const LogSpan *within, const std::atomic<bool> *stop)
{
    Stretches stretches;
    LogStatus read;
    std::thread reader([&] {
        std::vector<TestLog::ReadingValues> stretch;
        stretch.reserve(Stretches::kEntries);
        bool going = true;
        read = moment.scanReadingValues([&](const TestLog::ReadingValues &entry) {
            stretch.push_back(entry);
            if (stretch.size() == Stretches::kEntries) {
                going = stretches.put(std::move(stretch));
                stretch = {};
                stretch.reserve(Stretches::kEntries);
            }
            return going;
        }, within);
        // The last, partly filled stretch. It is empty when the count is a multiple of 4096, and
        // putting it then would look like the end.
        if (going && !stretch.empty())
            stretches.put(std::move(stretch));
        stretches.finish();
    });
    TrendDataBuilder builder;
    for (std::vector<TestLog::ReadingValues> stretch = stretches.take(); !stretch.empty();
         stretch = stretches.take()) {
        // Looked at once per stretch, so a stop takes effect within 4096 entries of gathering.
        if (stop && *stop) {
            stretches.stop();
            break;
        }
        for (const TestLog::ReadingValues &entry : stretch)
            builder.add(entry);
    }
    // Has to come before `read` is used, as the reader thread writes it, and before the locals
    // that thread refers to go away.
    reader.join();
    LogResult<TrendData> out;
    static_cast<LogStatus &>(out) = read;
    // After a failure or a stop the value stays at its default, so a partly read log is not passed
    // off as the whole. A stop does not show in the status by itself; the caller knows it from its
    // own flag.
    if (out.ok() && !(stop && *stop))
        out.value = builder.finish();
    return out;
}

} // namespace tw::ui
