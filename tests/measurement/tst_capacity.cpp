// "Calculate volume": the box texts in, the shown texts and the record out.
#include "RecordSnapshot.h"

#include "core/Capacity.h"
#include "core/Module1.h"

#include <QRegularExpression>
#include <QTest>

using namespace tw;

namespace {

// Runs calculateVolume on box texts and checks what it shows, what it writes to the record and
// what it refuses. Each test makes its own Module1, because the record carries the shape factor
// from one calculation to the next. The refusal tests first run a good calculation, snapshot the
// record with capacityFields, and then require the same snapshot after the bad input. The length
// and width handed on to the Resurfacing boxes are checked on both paths, since they are rewritten
// even when the calculation is refused.
CapacityInputs boxes(const QString &shallow, const QString &deep, const QString &length,
                     const QString &width)
{
    // The fields are filled by position and all are strings, so a swapped pair would still
    // compile. Depths come first, then length and width.
    return {shallow.toStdString(), deep.toStdString(), length.toStdString(), width.toStdString()};
}

// A text a user could mistake for a figure, or no figure at all.
bool looksBroken(const std::string &text)
{
    // Lower-casing first catches every spelling, such as INF or NaN; the search also finds a
    // signed or longer form such as -inf or infinity.
    const QString t = QString::fromStdString(text).toLower();
    return t.isEmpty() || t.contains(QLatin1String("inf")) || t.contains(QLatin1String("nan"));
}

} // namespace

class TestCapacity : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs each slot with the _data slot of the same name and runs it once per row. The
    // slot fetches its columns by name, so a renamed column must change in both.
    void volume_data();
    void volume();
    void storesWhatWasRead_data();
    void storesWhatWasRead();
    void unmatchedShapeKeepsFactor_data();
    void unmatchedShapeKeepsFactor();
    void emptyBoxRefused_data();
    void emptyBoxRefused();
    void outOfRangeRefused_data();
    void outOfRangeRefused();
    void largestVolumeShownInFull();
};

// The volume is length x width x rounded average depth x shape factor. For 30 x 15 with depths 3
// and 8, the average 5.5 becomes 6 and 450 x 6 x 7.5 gives 20,250.
void TestCapacity::volume_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("shallow");
    QTest::addColumn<QString>("deep");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("lengthBox");
    QTest::addColumn<QString>("widthBox");

    // Average depth 5.5 goes to 6, 4.5 and 3.5 both to 4 (half to even).
    QTest::newRow("30x15, 3 to 8") << "" << "3" << "8" << "30" << "15" << "20,250" << "30" << "15";
    // Here 4.5 goes down to 4, so the result is 450 x 4 x 7.5 = 13,500; rounding half up would
    // give 16,875.
    QTest::newRow("30x15, 3 to 6") << "" << "3" << "6" << "30" << "15" << "13,500" << "30" << "15";
    QTest::newRow("30x15, 4 to 5") << "" << "4" << "5" << "30" << "15" << "13,500" << "30" << "15";
    QTest::newRow("30x15, 3 to 4") << "" << "3" << "4" << "30" << "15" << "13,500" << "30" << "15";
    // The pattern rounds 22.5 away from zero and pads to four digits.
    QTest::newRow("3x1, 1 to 1") << "" << "1" << "1" << "3" << "1" << "0,023" << "3" << "1";
    QTest::newRow("10x3, 1 to 1") << "" << "1" << "1" << "10" << "3" << "0,225" << "10" << "3";
    // The average 0.4 rounds to 0 before it is multiplied, so a shallow enough pool has no volume
    // at all.
    QTest::newRow("depths 0.4") << "" << "0.4" << "0.4" << "30" << "15" << "0,000" << "30" << "15";
    // Only this shape has a factor of its own: 2700 x 5.9 = 15,930. The other named shapes below
    // share 7.5.
    QTest::newRow("Round/Oval") << "Round/Oval" << "3" << "8" << "30" << "15" << "15,930" << "30"
                                << "15";
    QTest::newRow("Rectangle") << "Rectangle" << "3" << "8" << "30" << "15" << "20,250" << "30"
                               << "15";
    QTest::newRow("Other") << "Other" << "3" << "8" << "30" << "15" << "20,250" << "30" << "15";
    QTest::newRow("Lazy") << "Lazy" << "3" << "8" << "30" << "15" << "20,250" << "30" << "15";
    QTest::newRow("Kidney") << "Kidney" << "3" << "8" << "30" << "15" << "20,250" << "30" << "15";
    // Leading-number reading of each box.
    QTest::newRow("length 30 ft") << "" << "3" << "8" << "30 ft" << "15" << "20,250" << "30"
                                  << "15";
    // Reading stops at the comma, so the length is 1 and the volume is 1 x 15 x 6 x 7.5 = 675.
    QTest::newRow("length 1,500 reads 1") << "" << "3" << "8" << "1,500" << "15" << "0,675" << "1"
                                          << "15";
    // A box holding a blank is not empty, so it is accepted and reads 0. The average is then (0 +
    // 8) / 2 = 4.
    QTest::newRow("blank depth reads 0") << "" << " " << "8" << "30" << "15" << "13,500" << "30"
                                         << "15";
    QTest::newRow("words read 0") << "" << "3" << "8" << "long" << "wide" << "0,000" << "0"
                                  << "0";
    // Blanks and tabs inside a number are skipped, not treated as its end: the boxes read 30 and
    // 15.
    QTest::newRow("blanks dropped") << "" << "3" << "8" << " 3 0 " << "1\t5" << "20,250" << "30"
                                    << "15";
    // Length and width keep their decimals; only the depth is rounded. 12.5 x 10.25 x 6 x 7.5 =
    // 5765.625, shown as 5,766.
    QTest::newRow("decimals") << "" << "3" << "8" << "12.5" << "10.25" << "5,766" << "12.5"
                              << "10.25";
    QTest::newRow("negative accepted") << "" << "3" << "8" << "-4" << "15" << "-2,700" << "-4"
                                       << "15";
    QTest::newRow("grouped millions") << "" << "10" << "10" << "1000" << "1000" << "75,000,000"
                                      << "1000" << "1000";
    // The 16-bit limits themselves are kept.
    QTest::newRow("average 32767") << "" << "32767" << "32767" << "1" << "1" << "245,753" << "1"
                                   << "1";
    // The lower limit reaches one further than the upper, as in a signed 16-bit number: -32768 x
    // 7.5 = -245,760.
    QTest::newRow("average -32768") << "" << "-32768" << "-32768" << "1" << "1" << "-245,760"
                                    << "1" << "1";
    // The half goes to the even 32766, giving 245,745. Rounding up to 32767 would give 245,753,
    // the figure of the row for that limit.
    QTest::newRow("32766.5 goes to 32766") << "" << "65533" << "0" << "1" << "1" << "245,745"
                                           << "1" << "1";
    // A length too large for a double is held at the largest one; times a
    // zero width the volume is still a number.
    QTest::newRow("huge length, zero width") << "" << "3" << "8" << "1e400" << "0" << "0,000"
                                             << "1.79769313486232E+308" << "0";
}

void TestCapacity::volume()
{
    QFETCH(QString, shape);
    QFETCH(QString, shallow);
    QFETCH(QString, deep);
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, volume);
    QFETCH(QString, lengthBox);
    QFETCH(QString, widthBox);

    // A fresh module for each row matters: a shape that matches nothing would otherwise pick up
    // the factor left by the row before.
    Module1 module;
    // A row without a shape leaves PoolShape as Module1 sets it up, instead of storing a text
    // there.
    if (!shape.isEmpty())
        module.record.PoolShape = LooseValue::text(shape.toStdString());
    const CapacityResult result = calculateVolume(boxes(shallow, deep, length, width), module);

    QVERIFY(!result.message);
    QCOMPARE(QString::fromStdString(result.resurfacingLength), lengthBox);
    QCOMPARE(QString::fromStdString(result.resurfacingWidth), widthBox);
    // The volume is optional and must be known to be present before it is read.
    QVERIFY(result.volume);
    QCOMPARE(QString::fromStdString(*result.volume), volume);
    // VolumeText is the shown text, kept as a text.
    QCOMPARE(tw::test::describe(module.record.VolumeText), "text " + volume);
}

void TestCapacity::storesWhatWasRead_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("factor");

    // No shape stores the text "7.5"; a named shape stores a number.
    QTest::newRow("no shape") << "" << "text 7.5";
    QTest::newRow("Round/Oval") << "Round/Oval" << "number 5.9";
    QTest::newRow("Rectangle") << "Rectangle" << "number 7.5";
    QTest::newRow("Kidney") << "Kidney" << "number 7.5";
}

void TestCapacity::storesWhatWasRead()
{
    QFETCH(QString, shape);
    QFETCH(QString, factor);

    Module1 module;
    if (!shape.isEmpty())
        module.record.PoolShape = LooseValue::text(shape.toStdString());
    // The texts are chosen so that the stored number differs from what was typed: "3 ft" is kept
    // as 3 and "30,5" as 30.
    calculateVolume(boxes("3 ft", "8.5", "30,5", "15"), module);

    const PoolRecord &r = module.record;
    QCOMPARE(tw::test::describe(r.ShapeFactor), factor);
    QCOMPARE(tw::test::describe(r.LengthFt), QStringLiteral("number 30"));
    QCOMPARE(tw::test::describe(r.WidthFt), QStringLiteral("number 15"));
    QCOMPARE(tw::test::describe(r.ShallowFt), QStringLiteral("number 3"));
    QCOMPARE(tw::test::describe(r.DeepFt), QStringLiteral("number 8.5"));
    // Nothing but the capacity fields is touched.
    QVERIFY(r.VolumeKl.isEmpty());
    QVERIFY(r.CalciumText.isEmpty());
}

// A shape that matches no known name leaves ShapeFactor untouched, so the result depends on the
// calculation before it.
void TestCapacity::unmatchedShapeKeepsFactor_data()
{
    QTest::addColumn<QString>("firstShape");  // "-" for no first calculation
    QTest::addColumn<QString>("laterShape");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("factor");

    // Shapes are compared exactly: case and blanks count.
    QTest::newRow("after Round/Oval, lower case") << "Round/Oval" << "round/oval" << "15,930"
                                                  << "number 5.9";
    // The trailing blank keeps this from being Rectangle. The factor stays at 5.9 and the volume
    // at 15,930, where a match would give 20,250.
    QTest::newRow("after Round/Oval, trailing blank") << "Round/Oval" << "Rectangle " << "15,930"
                                                      << "number 5.9";
    QTest::newRow("after no shape") << "" << "Square" << "20,250" << "text 7.5";
    // Before any calculation the factor is empty and counts as 0.
    QTest::newRow("first calculation") << "-" << "Square" << "0,000" << "empty";
}

void TestCapacity::unmatchedShapeKeepsFactor()
{
    QFETCH(QString, firstShape);
    QFETCH(QString, laterShape);
    QFETCH(QString, volume);
    QFETCH(QString, factor);

    Module1 module;
    // Only "-" skips the first calculation; a row with no first shape still runs it, and so stores
    // the factor 7.5.
    if (firstShape != QLatin1String("-")) {
        module.record.PoolShape = LooseValue::text(firstShape.toStdString());
        calculateVolume(boxes("3", "8", "30", "15"), module);
    }
    // The later shape goes into the same record, so the factor from the first calculation is still
    // there to be reused.
    module.record.PoolShape = LooseValue::text(laterShape.toStdString());
    const CapacityResult result = calculateVolume(boxes("3", "8", "30", "15"), module);

    QVERIFY(result.volume);
    QCOMPARE(QString::fromStdString(*result.volume), volume);
    QCOMPARE(tw::test::describe(module.record.ShapeFactor), factor);
}

void TestCapacity::emptyBoxRefused_data()
{
    QTest::addColumn<QString>("shallow");
    QTest::addColumn<QString>("deep");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("lengthBox");
    QTest::addColumn<QString>("widthBox");

    // The Resurfacing boxes are rewritten before the test; empty reads 0.
    QTest::newRow("length empty") << "3" << "8" << "" << "15" << "0" << "15";
    // The length is already cut to 32 although the empty width then stops the calculation.
    QTest::newRow("width empty") << "3" << "8" << "32 ft" << "" << "32" << "0";
    QTest::newRow("shallow empty") << "" << "8" << "32" << "16" << "32" << "16";
    QTest::newRow("deep empty") << "3" << "" << "32" << "16" << "32" << "16";
    QTest::newRow("all empty") << "" << "" << "" << "" << "0" << "0";
}

void TestCapacity::emptyBoxRefused()
{
    QFETCH(QString, shallow);
    QFETCH(QString, deep);
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, lengthBox);
    QFETCH(QString, widthBox);

    Module1 module;
    // A good calculation fills the record first. Against a blank record, the check below could not
    // tell fields left alone from fields that were cleared.
    calculateVolume(boxes("3", "8", "30", "15"), module);
    const QStringList before = tw::test::capacityFields(module.record);

    const CapacityResult result = calculateVolume(boxes(shallow, deep, length, width), module);

    QCOMPARE(result.message, std::optional<Message>(missingFieldsMessage()));
    // The comparison above would still pass if the shared message itself were changed, so its
    // wording, title and icon are pinned here too.
    QCOMPARE(result.message->text,
             std::string("Please ensure you fill in all fields before clicking on 'Calculate'."));
    QCOMPARE(result.message->title, std::string("Error!"));
    QCOMPARE(result.message->icon, Message::Icon::None);
    QVERIFY(!result.volume);
    QCOMPARE(QString::fromStdString(result.resurfacingLength), lengthBox);
    QCOMPARE(QString::fromStdString(result.resurfacingWidth), widthBox);
    // All eight fields must match in kind as well as text, so a number turned into the same figure
    // as text would also fail.
    QCOMPARE(tw::test::capacityFields(module.record), before);
}

void TestCapacity::outOfRangeRefused_data()
{
    QTest::addColumn<QString>("shallow");
    QTest::addColumn<QString>("deep");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("text");

    // There are two refusal texts, one for the rounded average depth and one for the volume, and
    // each row names the one it must get.
    const QString depth = QString::fromUtf8(kDepthOutOfRangeText);
    const QString volume = QString::fromUtf8(kVolumeOutOfRangeText);
    QTest::newRow("average 32768") << "32768" << "32768" << "30" << "15" << depth;
    QTest::newRow("average -32769") << "-32769" << "-32769" << "30" << "15" << depth;
    // 32767.5 goes to the even 32768, one past the limit.
    QTest::newRow("32767.5 goes to 32768") << "65535" << "0" << "30" << "15" << depth;
    // The depth is held at the largest double, so the average is finite but far beyond 16 bits.
    QTest::newRow("depth 1e400") << "3" << "1e400" << "30" << "15" << depth;
    // Two saturated depths sum to infinity.
    QTest::newRow("both depths 1e400") << "1e400" << "1e400" << "30" << "15" << depth;
    QTest::newRow("both depths -1e400") << "-1e400" << "-1d400" << "30" << "15" << depth;
    QTest::newRow("volume overflows") << "1" << "1" << "1e200" << "1e200" << volume;
    QTest::newRow("negative volume overflows") << "1" << "1" << "-1e200" << "1e200" << volume;
    // Length times width is already infinite, and infinity times 0 is not a number. The volume is
    // refused although a depth of 0 would normally give 0.
    QTest::newRow("overflow times average 0") << "0" << "0" << "1e400" << "1e400" << volume;
    // 1e154 x 1e154 is 1e308 and still fits a double; doubling it for the depth does not.
    QTest::newRow("overflow at the depth") << "2" << "2" << "1e154" << "1e154" << volume;
    // The product stays at 1e308 through the depth, and only the factor 7.5 takes it past the
    // largest double, about 1.8e308.
    QTest::newRow("overflow at the factor") << "1" << "1" << "1e154" << "1e154" << volume;
    // Finite, but its shown figure or its kilolitres would not be.
    QTest::newRow("shown figure overflows") << "1" << "1" << "2.39692417981642e307" << "1" << volume;
    // The volume is 7.5e307, which a double can hold. It is refused all the same, so the range
    // check also covers the later conversion to kilolitres.
    QTest::newRow("kilolitres overflow") << "1" << "1" << "1e307" << "1" << volume;
}

void TestCapacity::outOfRangeRefused()
{
    QFETCH(QString, shallow);
    QFETCH(QString, deep);
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, text);

    Module1 module;
    // The first calculation stores the factor 5.9. Switching to Rectangle below would make it 7.5,
    // so a factor written before the range checks shows up as a difference.
    module.record.PoolShape = LooseValue::text("Round/Oval");
    calculateVolume(boxes("3", "8", "30", "15"), module);
    const QStringList before = tw::test::capacityFields(module.record);

    module.record.PoolShape = LooseValue::text("Rectangle");
    const CapacityResult result = calculateVolume(boxes(shallow, deep, length, width), module);

    // The message is optional and must be present before its text is read.
    QVERIFY(result.message);
    QCOMPARE(QString::fromStdString(result.message->text), text);
    QCOMPARE(result.message->title, std::string("Tidewell"));
    QCOMPARE(result.message->icon, Message::Icon::None);
    QVERIFY(!result.volume);
    // Only PoolShape, set here, differs; the factor is still Round/Oval's.
    QStringList after = tw::test::capacityFields(module.record);
    // Index 6 is PoolShape in the order capacityFields returns. Adding or moving a field there
    // means changing this number.
    after[6] = before[6];
    QCOMPARE(after, before);
    // The Resurfacing boxes are rewritten even on a refusal, so a length of 1e400 must arrive
    // there as a finite figure.
    QVERIFY2(!looksBroken(result.resurfacingLength), result.resurfacingLength.c_str());
    QVERIFY2(!looksBroken(result.resurfacingWidth), result.resurfacingWidth.c_str());
}

void TestCapacity::largestVolumeShownInFull()
{
    // A huge but usable volume: every digit, grouped, never an empty box.
    Module1 module;
    // 1e299 x 1 x 1 x 7.5 = 7.5e299, well inside the range that outOfRangeRefused finds the end
    // of.
    const CapacityResult result = calculateVolume(boxes("1", "1", "1e299", "1"), module);
    QVERIFY(!result.message);
    QVERIFY(result.volume);
    const QString shown = QString::fromStdString(*result.volume);
    // 7.5e299 has 300 digits, which make 100 groups of three with 99 commas between them.
    QCOMPARE(shown.size(), 300 + 99);
    QVERIFY2(shown.startsWith(QLatin1String("750,000,000,000,000,00")), qPrintable(shown.left(30)));
    // The conversion is a separate call: calculateVolume leaves VolumeKl empty, as
    // storesWhatWasRead checks.
    module.ConvertVolumeToKl();
    QVERIFY(module.record.VolumeKl.toNumber().value() > 2.8e297);
}

// No application object is created; these tests call plain calculation code and need no event
// loop.
QTEST_APPLESS_MAIN(TestCapacity)
#include "tst_capacity.moc"
