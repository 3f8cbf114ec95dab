/*
 * Gathers the figures and points for the charts in one pass over the log, without holding more
 * than a bounded number of entries. Totals are updated as each entry arrives; the entries
 * themselves are kept whole up to a limit and from then on reduced to the lowest and highest
 * sample per time bucket. When the buckets become too many, their width doubles and neighbours
 * merge. finish() turns whichever form is held into samples in time order. The two free functions
 * feed this same builder, one from a list and one from a log scan.
 */
#include "ui/log/TrendData.h"

#include "core/LooseValue.h"

#include <algorithm>
#include <cmath>

namespace tw::ui {

namespace {

// A reading that is no number can arrive here as NaN; within() then turns it away.
double valueOf(const TestLog::ReadingValues &entry, TrendReading reading)
{
    switch (reading) {
    case TrendReading::Ph:
        return entry.ph;
    case TrendReading::Temperature:
        return entry.temp;
    case TrendReading::Calcium:
        return entry.calcium;
    case TrendReading::Alkalinity:
        break;
    }
    return entry.alkalinity;
}

// Both ends count as inside, so a pH of exactly 7.8 is still good. NaN and infinity are never
// inside.
bool within(double value, const TrendBand &band)
{
    return std::isfinite(value) && value >= band.low && value <= band.high;
}

// Division that rounds down also before the epoch. With a width of 1000, a time of -1 gives bucket
// -1; plain division would give 0 and mix it with the times just after the epoch.
qint64 bucketOf(qint64 timeMs, qint64 width)
{
    return timeMs / width - (timeMs % width < 0 ? 1 : 0);
}

// The id settles equal times, so the outcome does not depend on the order in which samples are
// compared.
bool earlier(const TrendSample &a, const TrendSample &b)
{
    return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.id < b.id;
}

} // namespace

// Values outside this range are not plotted at all and are counted as left out, whereas a value
// outside goodRange() is plotted and merely counted.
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
    }
    return TrendBand{80, 120};
}

void TrendDataBuilder::add(const TestLog::ReadingValues &entry)
{
    if (m_data.entries == 0 || entry.testedAtMs < m_data.fromMs)
        m_data.fromMs = entry.testedAtMs;
    if (m_data.entries == 0 || entry.testedAtMs > m_data.toMs)
        m_data.toMs = entry.testedAtMs;
    // Counts entries even when none of their readings is usable. The from and to times above cover
    // such entries as well.
    ++m_data.entries;
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r)
        count(r, entry);

    if (m_keepingAll) {
        // The entry that breaks the limit is already in the list, so it reaches the buckets with
        // the others and must not be added again below. The totals were counted on arrival and are
        // not touched by the move.
        m_all.push_back(entry);
        if (m_all.size() <= kKeepAll)
            return;
        m_keepingAll = false;
        for (const TestLog::ReadingValues &kept : m_all)
            addToBuckets(kept);
        m_all = {};
        return;
    }
    addToBuckets(entry);
}

// The figures a chart states whatever it plots: how many, from when to
// when, the latest, how many outside the good range or left out.
void TrendDataBuilder::count(std::size_t r, const TestLog::ReadingValues &entry)
{
    // The same index picks the reading in kTrendReadings and its series, so the two must keep one
    // order.
    const TrendReading reading = kTrendReadings[r];
    const double value = valueOf(entry, reading);
    TrendSeries &c = m_data.series[r];
    if (!within(value, saneRange(reading))) {
        ++c.leftOut;
        return;
    }
    const TrendSample sample{entry.id, entry.testedAtMs, value};
    // The first usable value sets every figure, so the comparisons below never meet an unset one.
    if (c.tests == 0) {
        c.firstMs = c.lastMs = entry.testedAtMs;
        c.low = c.high = value;
        c.latest = sample;
    } else {
        c.firstMs = std::min(c.firstMs, entry.testedAtMs);
        c.lastMs = std::max(c.lastMs, entry.testedAtMs);
        c.low = std::min(c.low, value);
        c.high = std::max(c.high, value);
        if (earlier(c.latest, sample))
            c.latest = sample;
    }
    ++c.tests;
    if (const auto good = goodRange(reading); good && !within(value, *good))
        ++c.outsideGood;
}

void TrendDataBuilder::addToBuckets(const TestLog::ReadingValues &entry)
{
    // The bucket is created even if no reading of the entry is usable; finish() skips it by its
    // `any` flag.
    Bucket &bucket = m_buckets[bucketOf(entry.testedAtMs, m_width)];
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        const TrendReading reading = kTrendReadings[r];
        const double value = valueOf(entry, reading);
        if (!within(value, saneRange(reading)))
            continue;
        const TrendSample sample{entry.id, entry.testedAtMs, value};
        // A single sample is both the lowest and the highest of its bucket until others are merged
        // in.
        merge(bucket.readings[r], {sample, sample, true});
    }
    if (m_buckets.size() > kMaxBuckets)
        widen();
}

void TrendDataBuilder::merge(Extremes &into, const Extremes &from)
{
    if (!from.any)
        return;
    if (!into.any) {
        into = from;
        return;
    }
    // Equal values go to the earlier sample. Buckets are merged in the arbitrary order of a hash
    // map, and this keeps the result the same whatever that order is.
    if (from.low.value < into.low.value || (from.low.value == into.low.value && earlier(from.low, into.low)))
        into.low = from.low;
    if (from.high.value > into.high.value || (from.high.value == into.high.value && earlier(from.high, into.high)))
        into.high = from.high;
}

void TrendDataBuilder::widen()
{
    // One doubling may not be enough: buckets 0, 2 and 4 become 0, 1 and 2, which is still three.
    while (m_buckets.size() > kMaxBuckets) {
        m_width *= 2;
        std::unordered_map<qint64, Bucket> wider;
        wider.reserve(m_buckets.size() / 2 + 1);
        for (const auto &[index, bucket] : m_buckets) {
            // Halves the index rounding down, to match bucketOf() at the doubled width: 4 and 5 go
            // to 2, -1 and -2 go to -1, and -3 goes to -2.
            const qint64 to = index >= 0 ? index / 2 : (index - 1) / 2;
            auto [it, fresh] = wider.try_emplace(to, bucket);
            if (fresh)
                continue;
            for (std::size_t r = 0; r < kTrendReadings.size(); ++r)
                merge(it->second.readings[r], bucket.readings[r]);
        }
        m_buckets = std::move(wider);
    }
}

TrendData TrendDataBuilder::finish()
{
    // Works on a copy, so the samples are filled in without changing the builder's own totals.
    TrendData data = m_data;
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        const TrendReading reading = kTrendReadings[r];
        TrendSeries &series = data.series[r];
        series.thinned = !m_keepingAll;
        if (m_keepingAll) {
            for (const TestLog::ReadingValues &entry : m_all) {
                const double value = valueOf(entry, reading);
                if (within(value, saneRange(reading)))
                    series.samples.push_back({entry.id, entry.testedAtMs, value});
            }
        } else {
            // The hash map has no order, so the bucket indexes that hold this reading are sorted
            // first; ascending indexes are ascending times.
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
                // A bucket with one sample holds it as both low and high, and the id check keeps
                // it from appearing twice. A bucket thus yields at most two points, in time order.
                if (x.low.id != x.high.id)
                    series.samples.push_back(lowFirst ? x.high : x.low);
            }
        }
        // Entries kept whole are still in the order they arrived in, which need not be that of
        // their times.
        std::stable_sort(series.samples.begin(), series.samples.end(), earlier);
    }
    return data;
}

TrendData trendDataOf(const QList<LogEntry> &entries)
{
    auto number = [](const QString &text) {
        // A text that is no number becomes NaN, so the reading is counted as left out while the
        // entry itself still counts.
        return tw::parseNumber(text.trimmed().toStdString()).value_or(std::nan(""));
    };
    TrendDataBuilder builder;
    for (const LogEntry &e : entries)
        builder.add({e.id, e.testedAt.toMSecsSinceEpoch(), number(e.readings.ph), number(e.readings.temp),
                     number(e.readings.calcium), number(e.readings.alkalinity)});
    return builder.finish();
}

LogResult<TrendData> loadTrendData(TestLog &log)
{
    TrendDataBuilder builder;
    LogResult<TrendData> out;
    // Assigns just the status part of the result; the value is filled in below.
    static_cast<LogStatus &>(out) = log.scanReadingValues([&builder](const TestLog::ReadingValues &entry) {
        builder.add(entry);
        return true;
    });
    // After a failed scan the builder may hold part of the log, so its figures are not handed out.
    if (out.ok())
        out.value = builder.finish();
    return out;
}

} // namespace tw::ui
