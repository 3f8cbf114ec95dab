// "Calculate" on the Resurfacing tab, fed by the volume calculation as the
// program feeds it.
#include "core/Capacity.h"
#include "core/Module1.h"
#include "core/Resurfacing.h"

#include <QTest>

using namespace tw;

// Runs the volume and resurfacing calculations directly, without a window, handing a Module1 from
// one to the other. An accepted volume leaves the sides in the module, and the resurfacing step
// takes no other input, so the state of the module decides each result: good sides, sides kept
// after a refusal, or none yet. The result holds either two texts or a message.
class TestResurfacing : public QObject {
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void beforeAnyVolume();
    void refusedVolumeKeepsLastDimensions();
    void areaBeyondRange();
};

namespace {

// Stores the sides by way of a volume that must be accepted. One depth serves both ends; the
// default 1 keeps even 1e150 x 1e150 in range.
void calculateVolumeOf(Module1 &module, const char *length, const char *width,
                       const char *depth = "1")
{
    const CapacityResult r = calculateVolume({depth, depth, length, width}, module);
    QVERIFY(!r.message);
}

} // namespace

// Paint is length x width x 1.6 / 125, rounded with halves to even. 25 x 7.8125 gives 312.5 and
// exactly 2.5, so 2; 17.5 x 15.625 gives 437.5 and 3.5, so 4.
void TestResurfacing::figures_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("paint");

    QTest::newRow("30 x 15") << "30" << "15" << "720" << "6";           // 5.76
    QTest::newRow("32 x 16") << "32" << "16" << "819.2" << "7";         // 6.5536
    QTest::newRow("2.5 goes to 2") << "25" << "7.8125" << "312.5" << "2";
    QTest::newRow("0.5 goes to 0") << "6.25" << "6.25" << "62.5" << "0";
    QTest::newRow("3.5 goes to 4") << "17.5" << "15.625" << "437.5" << "4";
    // The general form drops the product's tiny binary error.
    QTest::newRow("10.3 x 7") << "10.3" << "7" << "115.36" << "1";
    QTest::newRow("read from 30 ft") << "30 ft" << "15 feet" << "720" << "6";
    QTest::newRow("large, no grouping") << "1000" << "1000" << "1600000" << "12800";
    QTest::newRow("exponent form") << "1e150" << "1e150" << "1.6E+300" << "1.28E+298";
    // -1.6 / 125 = -0.0128 rounds to zero and must be written without a minus sign.
    QTest::newRow("small negative paint") << "-1" << "1" << "-1.6" << "0";
    QTest::newRow("zero") << "0" << "15" << "0" << "0";
}

void TestResurfacing::figures()
{
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, area);
    QFETCH(QString, paint);

    Module1 module;
    calculateVolumeOf(module, length.toUtf8().constData(), width.toUtf8().constData());
    const ResurfacingResult r = calculateResurfacing(module);

    QVERIFY(!r.message);
    QVERIFY(r.surfaceArea && r.paint);
    QCOMPARE(QString::fromStdString(*r.surfaceArea), area);
    QCOMPARE(QString::fromStdString(*r.paint), paint);
}

void TestResurfacing::beforeAnyVolume()
{
    Module1 module;
    const ResurfacingResult r = calculateResurfacing(module);
    // Sides not yet stored count as 0 and give figures, not a message.
    QVERIFY(!r.message);
    QCOMPARE(r.surfaceArea, std::optional<std::string>("0"));
    QCOMPARE(r.paint, std::optional<std::string>("0"));
}

void TestResurfacing::refusedVolumeKeepsLastDimensions()
{
    Module1 module;
    calculateVolumeOf(module, "30", "15");
    // Refused calculations store nothing, so the figures stay those of 30 x 15.
    calculateVolume({"3", "8", "", "40"}, module);
    // Here the product overflows, while the call before lacks a length. Both results are dropped
    // because only the module matters.
    calculateVolume({"1", "1", "1e200", "1e200"}, module);
    const ResurfacingResult r = calculateResurfacing(module);
    QCOMPARE(r.surfaceArea, std::optional<std::string>("720"));
    QCOMPARE(r.paint, std::optional<std::string>("6"));
}

void TestResurfacing::areaBeyondRange()
{
    // A zero average depth lets the volume through (0,000) with dimensions
    // whose product times 1.6 is beyond a double.
    Module1 module;
    calculateVolumeOf(module, "1e154", "1.5e154", "0");
    const ResurfacingResult r = calculateResurfacing(module);

    QVERIFY(r.message);
    QCOMPARE(QString::fromStdString(r.message->text), QString::fromUtf8(kSurfaceOutOfRangeText));
    QCOMPARE(r.message->title, std::string("Tidewell"));
    QCOMPARE(r.message->icon, Message::Icon::None);
    // A refusal carries neither figure, so a caller gets nothing to put in place of the earlier
    // ones.
    QVERIFY(!r.surfaceArea);
    QVERIFY(!r.paint);
}

// No application object is created, as these calculations need none.
QTEST_APPLESS_MAIN(TestResurfacing)
#include "tst_resurfacing.moc"
