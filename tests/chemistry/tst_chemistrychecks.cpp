// The reading checks shared by "Calculate SI", "Calculate" and "Append to
// Log", and the refusal of readings no dose can be worked out for.
#include "RecordFields.h"

#include "core/Chemistry.h"
#include "core/Module1.h"
#include "core/Stabilizer.h"

#include <QTest>

using tw::ChemistryInputs;
using tw::LooseValue;
using tw::Message;

Q_DECLARE_METATYPE(ChemistryInputs)

namespace {

Message notANumber(const char *box, const char *typed)
{
    return {std::string("The ") + box + " box holds \"" + typed
                + "\", which cannot be read as a number. Please type the reading as a plain "
                  "number, with no unit or other words, and try again.",
            "Tidewell", Message::Icon::None};
}

Message outOfRange(const char *box, const char *typed)
{
    return {std::string("The ") + box + " box holds \"" + typed
                + "\", which is too far out of range to work out a dose for your pool. Please "
                  "check the reading and try again.",
            "Tidewell", Message::Icon::None};
}

const ChemistryInputs kGood{"7.4", "80", "110", "350"};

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
    void refusedSiChangesNothing_data();
    void refusedSiChangesNothing();
    void hugeReadingsWithoutADoseStillPass();
    void stabilizerOutOfRange();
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
        << ChemistryInputs{"0", "-5", "-20", "0"} << false << QString();
    QTest::newRow("grouped and exponent forms")
        << ChemistryInputs{" 7.4 ", "8e1", "1,100", "+350"} << false << QString();

    QTest::newRow("pH empty") << with(&ChemistryInputs::ph, "") << true << missing;
    QTest::newRow("Temp empty") << with(&ChemistryInputs::temp, "") << true << missing;
    QTest::newRow("alkalinity empty") << with(&ChemistryInputs::alkalinity, "") << true << missing;
    QTest::newRow("calcium empty") << with(&ChemistryInputs::calcium, "") << true << missing;
    // An empty box is reported before a box that is not a number.
    QTest::newRow("empty beats a word")
        << ChemistryInputs{"abc", "80", "110", ""} << true << missing;

    row("a blank", with(&ChemistryInputs::temp, " "), notANumber("Temp", " "));
    row("with its unit", with(&ChemistryInputs::ph, "7.4 ppm"), notANumber("pH", "7.4 ppm"));
    row("a word", with(&ChemistryInputs::alkalinity, "high"),
        notANumber("Total Alkalinity", "high"));
    row("a lone sign", with(&ChemistryInputs::calcium, "-"), notANumber("Calcium hardness", "-"));
    row("beyond a double", with(&ChemistryInputs::calcium, "1e400"),
        notANumber("Calcium hardness", "1e400"));
    row("two full stops", with(&ChemistryInputs::ph, "7..4"), notANumber("pH", "7..4"));
    row("first bad box named", ChemistryInputs{"7.4", "hot", "110", "lots"},
        notANumber("Temp", "hot"));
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

void TestChemistryChecks::refusedSiChangesNothing_data()
{
    QTest::addColumn<ChemistryInputs>("inputs");
    QTest::addColumn<QString>("text");

    auto row = [](const char *name, const ChemistryInputs &in, const Message &m) {
        QTest::newRow(name) << in << QString::fromStdString(m.text);
    };
    // pH is rated last, so a bad pH would find the other three already rewritten.
    row("pH not a number", with(&ChemistryInputs::ph, "7.4 ppm"), notANumber("pH", "7.4 ppm"));
    row("calcium far below zero", with(&ChemistryInputs::calcium, "-1e306"),
        outOfRange("Calcium hardness", "-1e306"));
    row("alkalinity far above", with(&ChemistryInputs::alkalinity, "1e307"),
        outOfRange("Total Alkalinity", "1e307"));
}

void TestChemistryChecks::refusedSiChangesNothing()
{
    QFETCH(ChemistryInputs, inputs);
    QFETCH(QString, text);

    tw::Module1 module;
    module.record.VolumeText = LooseValue::text("20,000");
    const tw::SiOutcome first = tw::calculateSi({"7.0", "60", "60", "150"}, module);
    QCOMPARE(first.siText, std::optional<std::string>("-1.00"));
    const auto before = fields(module.record);

    const tw::SiOutcome refused = tw::calculateSi(inputs, module);
    QCOMPARE(refused.siText, std::nullopt);
    QCOMPARE(QString::fromStdString(refused.message.text), text);
    QCOMPARE(refused.message.title, std::string("Tidewell"));
    QCOMPARE(fields(module.record), before);
}

void TestChemistryChecks::hugeReadingsWithoutADoseStillPass()
{
    // Large but workable: every figure stays finite and is shown.
    tw::Module1 module;
    module.record.VolumeText = LooseValue::text("20,000");
    const tw::SiOutcome outcome = tw::calculateSi({"7.5", "80", "110", "1e300"}, module);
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

QTEST_APPLESS_MAIN(TestChemistryChecks)
#include "tst_chemistrychecks.moc"
