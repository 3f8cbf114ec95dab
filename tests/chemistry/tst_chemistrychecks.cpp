// The reading checks shared by "Calculate SI", "Calculate" and "Append to
// Log", the volume test of both chemistry tabs, and the refusal of readings
// no dose or figure can be worked out for.
#include "RecordFields.h"
#include "RefusalTexts.h"

#include "core/Chemistry.h"
#include "core/LooseValue.h"
#include "core/Module1.h"
#include "core/Stabilizer.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using tw::ChemistryInputs;
using tw::LooseValue;
using tw::Message;

Q_DECLARE_METATYPE(ChemistryInputs)
Q_DECLARE_METATYPE(Message)

namespace {

// A refusal of the chemistry tabs: under the application title, no icon.
Message refusal(const QString &text)
{
    return {text.toStdString(), "Tidewell", Message::Icon::None};
}
Message notANumber(const char *box, const char *typed)
{
    return refusal(notANumberText(box, typed));
}
Message outOfRange(const char *box, const char *typed)
{
    return refusal(outOfRangeText(box, typed));
}
Message phOutOfRange(const char *typed)
{
    return refusal(phOutOfRangeText(typed));
}
Message volumeBelowZero(const char *gallons)
{
    return refusal(volumeBelowZeroText(gallons));
}

const Message kNoVolume{"You need to calculate pool volume first!", "Tidewell",
                        Message::Icon::None};

// The largest double and its negative, typed in full.
const char *const kLargest = "1.7976931348623157e308";
const char *const kLowest = "-1.7976931348623157e308";

const ChemistryInputs kGood{"7.4", "80", "350", "110"};

ChemistryInputs with(std::string ChemistryInputs::*box, std::string typed)
{
    ChemistryInputs inputs = kGood;
    inputs.*box = std::move(typed);
    return inputs;
}

} // namespace

class TestChemistryChecks : public QObject {
    Q_OBJECT

private slots:
    void checkReadings_data();
    void checkReadings();
    void checkVolume_data();
    void checkVolume();
    void refusedSiChangesNothing_data();
    void refusedSiChangesNothing();
    void everyFigureShownReadsBack_data();
    void everyFigureShownReadsBack();
    void hugeReadingsWithoutADoseStillPass();
    void stabilizerOutOfRange();
    void stabilizerRefusesAVolumeBelowZero_data();
    void stabilizerRefusesAVolumeBelowZero();
    void siFigureIsWhatCalculateSiShows();
    void siOfNumbersIsSiFigureOfTheirTexts();
};

void TestChemistryChecks::checkReadings_data()
{
    QTest::addColumn<ChemistryInputs>("inputs");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");

    const QString missing = QString::fromLatin1(tw::kMissingFieldsText);
    auto row = [](const char *name, const ChemistryInputs &in, const Message &m) {
        QTest::newRow(name) << in << true << QString::fromStdString(m.text);
    };

    QTest::newRow("four numbers") << kGood << false << QString();
    QTest::newRow("zero and negatives are readings")
        << ChemistryInputs{"0", "-5", "0", "-20"} << false << QString();
    QTest::newRow("grouped and exponent forms")
        << ChemistryInputs{" 7.4 ", "8e1", "+350", "1,100"} << false << QString();

    QTest::newRow("pH empty") << with(&ChemistryInputs::ph, "") << true << missing;
    QTest::newRow("Temp empty") << with(&ChemistryInputs::temp, "") << true << missing;
    QTest::newRow("alkalinity empty") << with(&ChemistryInputs::alkalinity, "") << true << missing;
    QTest::newRow("calcium empty") << with(&ChemistryInputs::calcium, "") << true << missing;
    // An empty box is reported before a box that is not a number.
    QTest::newRow("empty beats a word")
        << ChemistryInputs{"abc", "80", "", "110"} << true << missing;

    row("a blank", with(&ChemistryInputs::temp, " "), notANumber("Temp", " "));
    row("with its unit", with(&ChemistryInputs::ph, "7.4 ppm"), notANumber("pH", "7.4 ppm"));
    row("a word", with(&ChemistryInputs::alkalinity, "high"),
        notANumber("Total Alkalinity", "high"));
    row("a lone sign", with(&ChemistryInputs::calcium, "-"), notANumber("Calcium hardness", "-"));
    row("beyond a double", with(&ChemistryInputs::calcium, "1e400"),
        notANumber("Calcium hardness", "1e400"));
    row("two full stops", with(&ChemistryInputs::ph, "7..4"), notANumber("pH", "7..4"));
    row("first bad box named", ChemistryInputs{"7.4", "hot", "lots", "110"},
        notANumber("Temp", "hot"));

    // No water has a pH outside 0 to 14; the ends themselves are readings.
    QTest::newRow("pH 0, the bottom of the scale") << with(&ChemistryInputs::ph, "0") << false
                                                   << QString();
    QTest::newRow("pH 14, the top of the scale") << with(&ChemistryInputs::ph, "14") << false
                                                 << QString();
    QTest::newRow("pH -0 is 0") << with(&ChemistryInputs::ph, "-0") << false << QString();
    row("pH 74, a missed full stop", with(&ChemistryInputs::ph, "74"), phOutOfRange("74"));
    // A comma groups digits: where that puts a reading out of range, or
    // cannot be read, the refusal asks for a full stop; where the grouped
    // reading is one water can have, it stands.
    row("pH 7,4 reads as 74", with(&ChemistryInputs::ph, "7,4"),
        refusal(phCommaText("7,4", "74", "7.4")));
    row("pH 7,45 with blanks", with(&ChemistryInputs::ph, " 7,45 "),
        refusal(phCommaText(" 7,45 ", "745", "7.45")));
    row("pH 7,4,5 names the usual example", with(&ChemistryInputs::ph, "7,4,5"),
        refusal(phCommaText("7,4,5", "745", "7.4")));
    QTest::newRow("pH 0,7 reads as 7, a reading") << with(&ChemistryInputs::ph, "0,7") << false
                                                  << QString();
    QTest::newRow("calcium 1,000 and alkalinity 1,10 are grouped digits")
        << ChemistryInputs{"7.4", "8,0", "1,000", "1,10"} << false << QString();
    row("calcium 1.000,5: a comma after the point", with(&ChemistryInputs::calcium, "1.000,5"),
        refusal(commaNotANumberText("Calcium hardness", "1.000,5", "1000.5")));
    row("a comma with a unit is a unit", with(&ChemistryInputs::ph, "7,4 pH"),
        notANumber("pH", "7,4 pH"));
    row("a trailing comma after the point", with(&ChemistryInputs::alkalinity, "110.,"),
        notANumber("Total Alkalinity", "110.,"));
    row("pH just below 0", with(&ChemistryInputs::ph, "-0.01"), phOutOfRange("-0.01"));
    row("pH just above 14", with(&ChemistryInputs::ph, "14.01"), phOutOfRange("14.01"));
    row("pH the largest double", with(&ChemistryInputs::ph, kLargest), phOutOfRange(kLargest));
    row("pH the lowest double", with(&ChemistryInputs::ph, kLowest), phOutOfRange(kLowest));
    // A box that is not a number is named before a pH out of range.
    row("a word before a pH out of range", ChemistryInputs{"74", "hot", "350", "110"},
        notANumber("Temp", "hot"));
    QTest::newRow("empty before a pH out of range")
        << ChemistryInputs{"74", "80", "350", ""} << true << missing;
    // Other readings below zero stay readings.
    QTest::newRow("negative temperature, alkalinity and calcium")
        << ChemistryInputs{"7.4", "-5", "-1e300", "-1e300"} << false << QString();
}

void TestChemistryChecks::checkReadings()
{
    QFETCH(ChemistryInputs, inputs);
    QFETCH(bool, refused);
    QFETCH(QString, text);

    const std::optional<Message> message = tw::checkReadings(inputs);
    QCOMPARE(message.has_value(), refused);
    if (!refused)
        return;
    QCOMPARE(QString::fromStdString(message->text), text);
    const bool missing = text == QLatin1String(tw::kMissingFieldsText);
    QCOMPARE(QString::fromStdString(message->title), missing ? "Error!" : "Tidewell");
    QCOMPARE(message->icon, Message::Icon::None);
}

void TestChemistryChecks::checkVolume_data()
{
    QTest::addColumn<bool>("calculated");
    QTest::addColumn<QString>("gallons");   // VolumeText as the Capacity tab left it
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");

    const QString none = QString::fromStdString(kNoVolume.text);
    QTest::newRow("no volume yet") << false << QString() << true << none;
    QTest::newRow("zero") << true << "0,000" << true << none;
    QTest::newRow("one gallon") << true << "0,001" << false << QString();
    QTest::newRow("20,000 gallons") << true << "20,000" << false << QString();
    QTest::newRow("one gallon below zero")
        << true << "-0,001" << true << QString::fromStdString(volumeBelowZero("-0,001").text);
    QTest::newRow("negative depths: -20,250")
        << true << "-20,250" << true << QString::fromStdString(volumeBelowZero("-20,250").text);
}

void TestChemistryChecks::checkVolume()
{
    QFETCH(bool, calculated);
    QFETCH(QString, gallons);
    QFETCH(bool, refused);
    QFETCH(QString, text);

    tw::Module1 module;
    if (calculated)
        module.record.VolumeText = LooseValue::text(gallons.toStdString());
    module.ConvertVolumeToKl();
    const std::optional<Message> message = tw::checkVolume(module);
    QCOMPARE(message.has_value(), refused);
    if (!refused)
        return;
    QCOMPARE(QString::fromStdString(message->text), text);
    QCOMPARE(message->title, std::string("Tidewell"));
    QCOMPARE(message->icon, Message::Icon::None);
}

void TestChemistryChecks::refusedSiChangesNothing_data()
{
    QTest::addColumn<QString>("gallons");
    QTest::addColumn<ChemistryInputs>("inputs");
    QTest::addColumn<QString>("text");

    auto row = [](const char *name, const char *gallons, const ChemistryInputs &in,
                  const Message &m) {
        QTest::newRow(name) << gallons << in << QString::fromStdString(m.text);
    };
    // pH is rated last, so a bad pH would find the other three already rewritten.
    row("pH not a number", "20,000", with(&ChemistryInputs::ph, "7.4 ppm"),
        notANumber("pH", "7.4 ppm"));
    row("calcium far below zero", "20,000", with(&ChemistryInputs::calcium, "-1e306"),
        outOfRange("Calcium hardness", "-1e306"));
    row("alkalinity far above", "20,000", with(&ChemistryInputs::alkalinity, "1e307"),
        outOfRange("Total Alkalinity", "1e307"));
    row("pH 74", "20,000", with(&ChemistryInputs::ph, "74"), phOutOfRange("74"));
    row("pH -1", "20,000", with(&ChemistryInputs::ph, "-1"), phOutOfRange("-1"));
    // Its SI would be a 312-digit figure that reads back as nothing at all.
    row("pH the largest double", "20,000", with(&ChemistryInputs::ph, kLargest),
        phOutOfRange(kLargest));
    row("volume below zero", "-20,250", kGood, volumeBelowZero("-20,250"));
    row("volume below zero before a pH out of range", "-0,001",
        with(&ChemistryInputs::ph, "74"), volumeBelowZero("-0,001"));
    // At one gallon the dose is small enough, but the fall or rise named
    // would round past the largest double in the 15 digits shown.
    row("calcium fall that would not read back", "0,001",
        with(&ChemistryInputs::calcium, kLargest), outOfRange("Calcium hardness", kLargest));
    row("alkalinity rise that would not read back", "0,001",
        with(&ChemistryInputs::alkalinity, kLowest), outOfRange("Total Alkalinity", kLowest));
}

void TestChemistryChecks::refusedSiChangesNothing()
{
    QFETCH(QString, gallons);
    QFETCH(ChemistryInputs, inputs);
    QFETCH(QString, text);

    tw::Module1 module;
    module.record.VolumeText = LooseValue::text("20,000");
    const tw::SiOutcome first = tw::calculateSi({.ph = "7.0", .temp = "60", .calcium = "150", .alkalinity = "60"}, module);
    QCOMPARE(first.siText, std::optional<std::string>("-1.00"));
    const auto before = fields(module.record);

    module.record.VolumeText = LooseValue::text(gallons.toStdString());
    const tw::SiOutcome refused = tw::calculateSi(inputs, module);
    QCOMPARE(refused.siText, std::nullopt);
    QCOMPARE(QString::fromStdString(refused.message.text), text);
    QCOMPARE(refused.message.title, std::string("Tidewell"));
    QCOMPARE(fields(module.record), before);
}

void TestChemistryChecks::everyFigureShownReadsBack_data()
{
    QTest::addColumn<ChemistryInputs>("inputs");

    // The extremes a box can hold, each against the smallest pool, an
    // ordinary one and one of 1E+300 gallons.
    for (const char *extreme : {kLargest, kLowest, "1e300", "-1e300", "4.9e-324"}) {
        const QByteArray name(extreme);
        QTest::newRow("calcium " + name) << with(&ChemistryInputs::calcium, extreme);
        QTest::newRow("alkalinity " + name) << with(&ChemistryInputs::alkalinity, extreme);
        QTest::newRow("temperature " + name) << with(&ChemistryInputs::temp, extreme);
        QTest::newRow("pH " + name) << with(&ChemistryInputs::ph, extreme);
    }
    QTest::newRow("pH 0") << with(&ChemistryInputs::ph, "0");
    QTest::newRow("pH 14") << with(&ChemistryInputs::ph, "14");
}

void TestChemistryChecks::everyFigureShownReadsBack()
{
    QFETCH(ChemistryInputs, inputs);

    // A figure: digits with grouping commas, a fraction and an exponent.
    static const QRegularExpression figure(
        QStringLiteral("-?[0-9][0-9,]*(\\.[0-9]+)?(E[-+][0-9]+)?"));
    for (const std::string &gallons : {std::string("0,001"), std::string("20,000"),
                                       tw::groupedForm(1e300)}) {
        tw::Module1 module;
        module.record.VolumeText = LooseValue::text(gallons);
        const tw::SiOutcome outcome = tw::calculateSi(inputs, module);
        if (!outcome.siText) {   // refused: by a message that names a box
            QVERIFY2(outcome.message.text.starts_with("The "), outcome.message.text.c_str());
            continue;
        }
        const QString text = QString::fromStdString(outcome.message.text);
        for (const QRegularExpressionMatch &m : figure.globalMatch(text)) {
            QVERIFY2(tw::parseNumber(m.captured().toStdString()).has_value(),
                     qPrintable(QStringLiteral("%1 at %2 gallons")
                                .arg(m.captured(), QString::fromStdString(gallons))));
        }
        // The verdict follows the figure shown.
        const std::optional<double> si = tw::parseNumber(*outcome.siText);
        QVERIFY2(si.has_value(), outcome.siText->c_str());
        const std::string expected = *si < -0.5 ? "SI too low!" : *si > 0.5 ? "SI too high!"
                                                                            : "SI is ok";
        QCOMPARE(outcome.message.title, expected);
    }
}

void TestChemistryChecks::hugeReadingsWithoutADoseStillPass()
{
    // Large but workable: every figure stays finite and is shown.
    tw::Module1 module;
    module.record.VolumeText = LooseValue::text("20,000");
    const tw::SiOutcome outcome = tw::calculateSi({.ph = "7.5", .temp = "80", .calcium = "1e300", .alkalinity = "110"},
                                                    module);
    QCOMPARE(outcome.siText, std::optional<std::string>("0.90"));
    QCOMPARE(module.record.CalciumAdvice.toText(),
             std::string("Calcium hardness is too high!  You'll need to dilute some of your pool "
                         "water to lower your calcium hardness by 1E+300 ppm."));
}

void TestChemistryChecks::stabilizerOutOfRange()
{
    tw::Module1 module;
    module.record.VolumeText = LooseValue::text("20,000");
    module.record.StabilizerAdvice = LooseValue::text("earlier advice");

    const Message refused = tw::calculateStabilizer({"2", "7.4", "-1e307"}, module);
    QCOMPARE(refused, outOfRange("Current Stabilizer Level", "-1e307"));
    QCOMPARE(module.record.StabilizerAdvice.toText(), std::string("earlier advice"));

    const Message low = tw::calculateStabilizer({"2", "7.4", "-1e300"}, module);
    QCOMPARE(low.title, std::string("Stabilizer suggestion"));
    const std::string start = "Your stabilizer level is too low.  You'll need to add 200289718563516";
    QCOMPARE(low.text.substr(0, start.size()), start);
    const std::string end =
        "0000.00 ounces of cyanuric acid to your pool to bring your stabilizer level up to at "
        "least 20 ppm.";
    QCOMPARE(low.text.substr(low.text.size() - end.size()), end);
}

void TestChemistryChecks::stabilizerRefusesAVolumeBelowZero_data()
{
    QTest::addColumn<QString>("gallons");
    QTest::addColumn<QString>("chlorine");
    QTest::addColumn<Message>("message");

    QTest::newRow("negative depths: -20,250") << "-20,250" << "2" << volumeBelowZero("-20,250");
    QTest::newRow("one gallon below zero") << "-0,001" << "2" << volumeBelowZero("-0,001");
    // The gates still come first.
    QTest::newRow("chlorine out of band before the volume")
        << "-20,250" << "5"
        << Message{"WARNING!  Make sure you adjust your free Chlorine level to between 1-3ppm "
                   "BEFORE attempting to add stabilizer!",
                   "Chlorine out of balance!", Message::Icon::Error};
}

void TestChemistryChecks::stabilizerRefusesAVolumeBelowZero()
{
    QFETCH(QString, gallons);
    QFETCH(QString, chlorine);
    QFETCH(Message, message);

    tw::Module1 module;
    module.record.VolumeText = LooseValue::text(gallons.toStdString());
    module.record.StabilizerAdvice = LooseValue::text("earlier advice");
    const auto before = fields(module.record);

    QCOMPARE(tw::calculateStabilizer({chlorine.toStdString(), "7.4", "10"}, module), message);
    QCOMPARE(fields(module.record), before);
}

// The index of a logged test must be the one the Chemistry tab shows for the
// same readings, over every band edge of the four tables; readings the tab
// refuses have no index.
void TestChemistryChecks::siFigureIsWhatCalculateSiShows()
{
    const char *phs[] = {"0", "6.8", "7.2", "7.5", "7.6", "7.8", "8.5", "14", "+7.40", "-0"};
    const char *temps[] = {"-5", "32", "53", "60", "66", "76", "84", "94", "105", "1e6"};
    const char *alks[] = {"-10", "0", "5", "25", "80", "110", "125", "200", "800", "1,000"};
    const char *cals[] = {"-10", "0", "5", "25", "150", "350", "400", "800", "1000", "1e300"};
    int compared = 0;
    for (const char *ph : phs)
        for (const char *temp : temps)
            for (const char *alk : alks)
                for (const char *cal : cals) {
                    const tw::ChemistryInputs inputs{ph, temp, cal, alk};
                    tw::Module1 module;
                    module.record.VolumeText = tw::LooseValue::text("20,250");
                    const auto pressed = tw::calculateSi(inputs, module);
                    if (!pressed.siText)
                        continue;   // refused for the dose at this volume only
                    const auto figure = tw::siFigure(inputs);
                    QVERIFY2(figure, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(ph, temp, alk, cal)));
                    QCOMPARE(*figure, *pressed.siText);
                    ++compared;
                }
    QVERIFY(compared > 9000);
    QCOMPARE(tw::siFigure({"7.5", "80", "350", "110"}), std::optional<std::string>("0.50"));
    for (const tw::ChemistryInputs &refused :
         {tw::ChemistryInputs{"74", "80", "350", "110"}, tw::ChemistryInputs{"7.5", "warm", "350", "110"},
          tw::ChemistryInputs{"", "80", "350", "110"}, tw::ChemistryInputs{"-0.1", "80", "350", "110"}})
        QCOMPARE(tw::siFigure(refused), std::nullopt);
}

// A stored test's index is worked out from its numbers, never from text:
// it must be the figure the texts that read as those numbers get, bit for
// bit, at every edge of the four tables, just either side of it, and in
// other spellings of the same number; where the texts are refused, so are
// the numbers.
void TestChemistryChecks::siOfNumbersIsSiFigureOfTheirTexts()
{
    const char *phs[] = {"-0.01", "0", "-0", "6.9999999", "7.2", "7.2000001", "7.4999999", "7.5",
                         "+7.50", "75e-1", "7.5000001", "7.8", "7.8000001", "8", "8.4", "8.4000001",
                         "14", "14.01"};
    const char *temps[] = {"-40", "32", "32.000001", "37", "37.5", "46", "53", "60", "66", "76", "84",
                           "94", "105", "105.0000001", "1e6"};
    const char *calciums[] = {"-10", "5", "5.1", "25", "50", "75", "100", "150", "199.999", "200",
                              "299.999", "300", "3e2", "300.001", "400", "400.001", "800", "800.001",
                              "1,000"};
    const char *alkalinities[] = {"0", "5", "25", "50", "75", "79.999", "80", "100", "120", "120.001",
                                  "200", "300", "400", "800", "800.001", "1e300"};
    const auto number = [](const std::string &text) { return *tw::parseNumber(text); };
    int rated = 0, refused = 0;
    for (const char *ph : phs)
        for (const char *temp : temps)
            for (const char *calcium : calciums)
                for (const char *alkalinity : alkalinities) {
                    const tw::ChemistryInputs texts{ph, temp, calcium, alkalinity};
                    const std::optional<std::string> figure = tw::siFigure(texts);
                    const std::optional<double> si = tw::siOf(tw::convertReadings(texts, number));
                    const auto shown = figure ? tw::parseNumber(*figure) : std::nullopt;
                    const bool same = si.has_value() == figure.has_value()
                        && (!si || (*si == *shown && std::signbit(*si) == std::signbit(*shown)
                                    && tw::fixedForm(*si) == *figure));
                    if (!same)
                        QFAIL(qPrintable(QStringLiteral("pH %1, temp %2, calcium %3, alkalinity %4: "
                                                        "%5 from the numbers, %6 from the texts")
                                             .arg(ph, temp, calcium, alkalinity)
                                             .arg(si ? QString::number(*si, 'g', 17) : QStringLiteral("none"))
                                             .arg(figure ? QString::fromStdString(*figure)
                                                         : QStringLiteral("none"))));
                    ++(figure ? rated : refused);
                }
    QCOMPARE(rated, 16 * 15 * 19 * 16);
    QCOMPARE(refused, 2 * 15 * 19 * 16);

    // Numbers no text reads as have no index.
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const tw::Readings<double> good{7.5, 80, 350, 110};
    QCOMPARE(tw::siOf(good), std::optional<double>(0.5));
    for (double tw::Readings<double>::*field : tw::kReadingFields<double>)
        for (double odd : {kNaN, kInf, -kInf}) {
            tw::Readings<double> readings = good;
            readings.*field = odd;
            QCOMPARE(tw::siOf(readings), std::nullopt);
        }
}

QTEST_APPLESS_MAIN(TestChemistryChecks)
#include "tst_chemistrychecks.moc"
