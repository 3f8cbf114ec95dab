// The index chart's figure of a stored test, worked out from its numbers,
// is what "Calculate SI" shows for the texts those numbers read back from:
// at and either side of every edge of the balance tables, and over many
// sets of readings; readings that Calculate SI refuses have none.
#include "ui/logmodule/TrendData.h"

#include "core/Chemistry.h"
#include "core/LooseValue.h"

#include <QTest>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace {

std::string exactText(double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("not a number");
}

// Calculate SI's figure for the texts, as a number.
std::optional<double> pressed(double ph, double temp, double calcium, double alkalinity)
{
    tw::ChemistryInputs texts;
    texts.ph = exactText(ph);
    texts.temp = exactText(temp);
    texts.calcium = exactText(calcium);
    texts.alkalinity = exactText(alkalinity);
    const auto figure = tw::siFigure(texts);
    return figure ? tw::parseNumber(*figure) : std::nullopt;
}

// Each value, the doubles either side of it, and a hundredth either side.
std::vector<double> around(std::initializer_list<double> edges)
{
    std::vector<double> out;
    for (double e : edges)
        for (double v : {e, std::nextafter(e, -1e300), std::nextafter(e, 1e300), e - 0.01, e + 0.01})
            out.push_back(v);
    return out;
}

} // namespace

class TestTrendSi : public QObject {
    Q_OBJECT

private slots:
    void theFigureIsCalculateSisForTheTexts()
    {
        const std::vector<double> calcium = around({5, 25, 50, 75, 100, 150, 200, 300, 400, 800, 0, -3});
        const std::vector<double> alkalinity = around({5, 25, 50, 75, 80, 100, 120, 200, 300, 400, 800, 0});
        const std::vector<double> temp = around({32, 37, 46, 53, 60, 66, 76, 84, 94, 105, -40});
        const std::vector<double> ph = around({0, 7.2, 7.5, 7.8, 8, 8.4, 14});
        std::vector<tw::TestLog::ReadingValues> sets;
        // Every edge of each table against the others' ordinary values, and
        // the pH's edges against every table's.
        for (double c : calcium)
            for (double a : alkalinity)
                sets.push_back({0, 0, {7.5, 80, c, a}});
        for (double t : temp)
            for (double p : ph)
                sets.push_back({0, 0, {p, t, 300, 100}});
        std::mt19937_64 random(20261225);
        std::uniform_real_distribution<double> anyPh(-1, 15), reading(-50, 1200);
        for (int i = 0; i < 20000; ++i)
            sets.push_back({0, 0, {std::round(anyPh(random) * 100) / 100, std::round(reading(random) * 10) / 10,
                                   reading(random), std::round(reading(random))}});
        const double inf = std::numeric_limits<double>::infinity();
        for (double odd : {inf, -inf, std::nan(""), 1e308, -1e308})
            sets.insert(sets.end(), {{0, 0, {odd, 80, 300, 100}}, {0, 0, {7.5, odd, 300, 100}},
                                     {0, 0, {7.5, 80, odd, 100}}, {0, 0, {7.5, 80, 300, odd}}});

        tw::ui::SiFigures figures;
        const auto got = figures.of(sets);
        QCOMPARE(got.size(), sets.size());
        int rated = 0;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const auto &s = sets[i].readings;
            const std::optional<double> expected = pressed(s.ph, s.temp, s.calcium, s.alkalinity);
            const QString what = QStringLiteral("pH %1, temp %2, CH %3, TA %4")
                                     .arg(s.ph, 0, 'g', 17).arg(s.temp, 0, 'g', 17)
                                     .arg(s.calcium, 0, 'g', 17).arg(s.alkalinity, 0, 'g', 17);
            QVERIFY2(got[i].has_value() == expected.has_value(), qPrintable(what));
            if (!expected)
                continue;
            ++rated;
            // Bit for bit: -0 and 0 alike are told apart.
            QVERIFY2(std::memcmp(&*got[i], &*expected, sizeof(double)) == 0,
                     qPrintable(what + QStringLiteral(": %1, not %2").arg(*got[i]).arg(*expected)));
        }
        QVERIFY(rated > 15000);
        // Asked again, from what was remembered: the same.
        QCOMPARE(figures.of(sets), got);
    }
};

QTEST_GUILESS_MAIN(TestTrendSi)

#include "tst_trendsi.moc"
