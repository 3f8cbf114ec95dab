#include "ui/logmodule/TrendData.h"

#include "core/Chemistry.h"
#include "core/LooseValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace tw::ui {

namespace {

constexpr double kLeftOut = std::numeric_limits<double>::quiet_NaN();

bool within(double value, const TrendBand &band)
{
    return std::isfinite(value) && value >= band.low && value <= band.high;
}

qint64 bucketOf(qint64 timeMs, qint64 width)
{
    return timeMs / width - (timeMs % width < 0 ? 1 : 0);
}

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

std::size_t SiFigures::KeyHash::operator()(const Key &key) const
{
    std::size_t h = 0;
    for (quint64 b : key.bits)
        h = (h ^ std::hash<quint64>{}(b)) * 0x100000001b3ULL;
    return h;
}

SiFigures::Key SiFigures::keyOf(const Readings<double> &readings)
{
    Key key;
    for (std::size_t i = 0; i < 4; ++i)
        std::memcpy(&key.bits[i], &(readings.*kReadingFields<double>[i]), sizeof(double));
    return key;
}

std::vector<std::optional<double>> SiFigures::of(const std::vector<TestLog::ReadingValues> &entries)
{
    std::vector<std::optional<double>> figures(entries.size());
    std::vector<std::size_t> missing;
    std::vector<Key> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keys[i] = keyOf(entries[i].readings);
        if (const auto known = m_known.find(keys[i]); known != m_known.end())
            figures[i] = known->second;
        else
            missing.push_back(i);
    }
    if (missing.empty())
        return figures;
    const auto work = [&](std::size_t from, std::size_t to) {
        for (std::size_t m = from; m < to; ++m)
            figures[missing[m]] = siOf(entries[missing[m]].readings);
    };
    // siOf touches nothing shared: each set is worked out on its own.
    constexpr std::size_t kWorthAThread = 512;
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), missing.size() / kWorthAThread), 1, 8);
    const std::size_t share = (missing.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, std::min(missing.size(), t * share), std::min(missing.size(), (t + 1) * share));
    work(0, std::min(missing.size(), share));
    for (std::thread &helper : helpers)
        helper.join();
    // Memory stays flat however many distinct sets a log holds.
    if (m_known.size() + missing.size() > kMaxKept)
        m_known.clear();
    for (std::size_t m : missing)
        m_known.emplace(keys[m], figures[m]);
    return figures;
}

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
    m_pending.push_back(entry);
    if (m_pending.size() >= SiFigures::kMaxBatch)
        flush();
}

void TrendDataBuilder::flush()
{
    const std::vector<std::optional<double>> si = m_si.of(m_pending);
    for (std::size_t i = 0; i < m_pending.size(); ++i)
        addPrepared(m_pending[i], si[i]);
    m_pending.clear();
}

void TrendDataBuilder::addPrepared(const TestLog::ReadingValues &entry, std::optional<double> si)
{
    if (m_data.entries == 0 || entry.testedAtMs < m_data.fromMs)
        m_data.fromMs = entry.testedAtMs;
    if (m_data.entries == 0 || entry.testedAtMs > m_data.toMs)
        m_data.toMs = entry.testedAtMs;
    ++m_data.entries;
    const Point point = pointOf(entry, si);
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r)
        count(r, point);

    if (m_keepingAll) {
        m_all.push_back(point);
        if (m_all.size() <= kKeepAll)
            return;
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
    if (c.tests == 0) {
        c.firstMs = c.lastMs = point.timeMs;
        c.low = c.high = value;
        c.latest = sample;
    } else {
        c.firstMs = std::min(c.firstMs, point.timeMs);
        c.lastMs = std::max(c.lastMs, point.timeMs);
        c.low = std::min(c.low, value);
        c.high = std::max(c.high, value);
        if (earlier(c.latest, sample))
            c.latest = sample;
    }
    ++c.tests;
    if (const auto good = goodRange(reading); good && !within(value, *good))
        ++c.outsideGood;
}

void TrendDataBuilder::addToBuckets(const Point &point)
{
    Bucket &bucket = m_buckets[bucketOf(point.timeMs, m_width)];
    for (std::size_t r = 0; r < kTrendReadings.size(); ++r) {
        const double value = point.values[r];
        if (std::isnan(value))
            continue;
        const TrendSample sample{point.id, point.timeMs, value};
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
    if (from.low.value < into.low.value || (from.low.value == into.low.value && earlier(from.low, into.low)))
        into.low = from.low;
    if (from.high.value > into.high.value || (from.high.value == into.high.value && earlier(from.high, into.high)))
        into.high = from.high;
}

void TrendDataBuilder::widen()
{
    while (m_buckets.size() > kMaxBuckets) {
        m_width *= 2;
        std::unordered_map<qint64, Bucket> wider;
        wider.reserve(m_buckets.size() / 2 + 1);
        for (const auto &[index, bucket] : m_buckets) {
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
    flush();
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
                if (x.low.id != x.high.id)
                    series.samples.push_back(lowFirst ? x.high : x.low);
            }
        }
        std::stable_sort(series.samples.begin(), series.samples.end(), earlier);
    }
    return data;
}

TrendData trendDataOf(const QList<LogEntry> &entries)
{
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
    TrendDataBuilder builder;
    LogResult<TrendData> out;
    static_cast<LogStatus &>(out) = log.scanReadingValues([&builder](const TestLog::ReadingValues &entry) {
        builder.add(entry);
        return true;
    }, within);
    if (out.ok())
        out.value = builder.finish();
    return out;
}

} // namespace tw::ui
