// The four balance procedures at 20,000 gallons: factor, advice and the
// digits of every amount, row bound by row bound.
#include "core/Module1.h"

#include <QTest>

using tw::LooseValue;

namespace {

// Ends both the too-low and the too-high pH advice, but not "pH is ok.".
const QString kPhClosing = QStringLiteral(
    ".  Do this and test your water after 12 hours before following any other suggestions.");

// Amounts are passed as texts and not as numbers, here and in the helpers below, so the tests
// compare the exact digits the user sees and no formatting of their own can hide a difference.
QString calciumLow(const char *dose, const char *rise)
{
    return QStringLiteral("Calcium hardness is too low!  You'll need to add %1 oz of calcium "
                          "chloride to raise your calcium hardness by %2 ppm.")
        .arg(QLatin1String(dose), QLatin1String(rise));
}
// Too much calcium is answered by diluting, so this advice has a fall but no dose.
QString calciumHigh(const char *fall)
{
    return QStringLiteral("Calcium hardness is too high!  You'll need to dilute some of your pool "
                          "water to lower your calcium hardness by %1 ppm.")
        .arg(QLatin1String(fall));
}
const QString kCalciumOk = QStringLiteral("Calcium hardness is ok.");

QString alkalinityLow(const char *dose, const char *rise)
{
    return QStringLiteral("Total alkalinity is too low!  You'll need to add %1 oz of sodium "
                          "bicarbonate to raise your total alkalinity by %2 ppm.")
        .arg(QLatin1String(dose), QLatin1String(rise));
}
QString alkalinityHigh(const char *dose, const char *fall)
{
    return QStringLiteral("Total alkalinity is too high!  You'll need to add %1 oz of sodium "
                          "bisulfate to lower your total alkalinity by %2 ppm.")
        .arg(QLatin1String(dose), QLatin1String(fall));
}
const QString kAlkalinityOk = QStringLiteral("Total alkalinity is ok.");

// The too-low dose is in pounds, while phHigh() below gives ounces.
QString phLow(const char *pounds, const char *rise)
{
    return QStringLiteral("Your pH is too low!  You'll need to add %1lb of sodium bicarbonate to "
                          "raise your pH by %2")
               .arg(QLatin1String(pounds), QLatin1String(rise))
        + kPhClosing;
}
QString phHigh(const char *ounces, const char *fall)
{
    return QStringLiteral("Your pH is too high!  You'll need to add %1 oz of sodium bisulfate to "
                          "lower your pH by %2")
               .arg(QLatin1String(ounces), QLatin1String(fall))
        + kPhClosing;
}

// Turns a record field into its shown text, so that QCOMPARE checks digits and prints both sides
// when they differ.
QString text(const LooseValue &value)
{
    return QString::fromStdString(value.toText());
}

} // namespace

// Each test sets one reading as text, runs one procedure of Module1 and reads the result back from
// the record. The volume is the same for all of them, so the expected amounts hold for 20,000
// gallons only.
class TestBalanceTables : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // what another one left.
    void init();

    // Qt Test pairs these by name: calcium_data() builds the table and calcium() runs once for
    // each row of it. Renaming one without the other breaks the pair.
    void calcium_data();
    void calcium();
    void alkalinity_data();
    void alkalinity();
    void temperature_data();
    void temperature();
    void ph_data();
    void ph();
    void eachProcedureWritesOnlyItsOwnFields();

private:
    tw::Module1 m_module;
};

void TestBalanceTables::init()
{
    // A fresh module clears everything, and only then are the fields below set.
    m_module = {};
    tw::PoolRecord &r = m_module.record;
    r.VolumeText = LooseValue::text("20,000");
    // The same volume in kilolitres: 20,000 gallons x 3.785412 litres / 1000 = 75.70824. The two
    // fields have to be changed together.
    r.VolumeKl = LooseValue::number(75.70824);
    // What an earlier press left: every run must replace it.
    r.CalciumAdvice = LooseValue::text("earlier calcium advice");
    r.AlkalinityAdvice = LooseValue::text("earlier alkalinity advice");
    r.PhAdvice = LooseValue::text("earlier pH advice");
    // No table expects a factor of -1, so a procedure that fails to write its factor cannot pass
    // by accident.
    r.CalciumFactor = LooseValue::number(-1);
    r.AlkalinityFactor = LooseValue::number(-1);
    r.TempFactor = LooseValue::number(-1);
}

// Rows sit on and just past the bounds: 5 is still in row 1 and 5.5 is in row 2. The dose is not
// rounded to fixed decimals and grows evenly by 0.400579437127032 oz per ppm, so a reading of 150
// lacks 50 ppm and needs 20.0289718563516 oz.
void TestBalanceTables::calcium_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("advice");

    // The rise named is 200 - h, the same difference the dose is worked from.
    QTest::newRow("150, row 6") << "150" << "1.8" << calciumLow("20.0289718563516", "50");
    QTest::newRow("0, row 1") << "0" << "0.3" << calciumLow("80.1158874254064", "200");
    QTest::newRow("5, still row 1") << "5" << "0.3" << calciumLow("78.1129902397712", "195");
    QTest::newRow("5.5, row 2") << "5.5" << "1" << calciumLow("77.9127005212077", "194.5");
    QTest::newRow("25, row 2") << "25" << "1" << calciumLow("70.1014014972306", "175");
    QTest::newRow("100, row 5") << "100" << "1.6" << calciumLow("40.0579437127032", "100");
    QTest::newRow("199, row 7") << "199" << "1.9" << calciumLow("0.400579437127032", "1");
    QTest::newRow("negative, row 1") << "-10" << "0.3" << calciumLow("84.1216817966767", "210");
    // From 200 to 400 the advice is ok, with both ends included, though the factor still changes
    // within that range. Above 400 the fall named is the reading less 400, so 400.5 gives 0.5.
    QTest::newRow("200, row 8") << "200" << "2.1" << kCalciumOk;
    QTest::newRow("300, rows 8 and 9: last wins") << "300" << "2.2" << kCalciumOk;
    QTest::newRow("400, row 9") << "400" << "2.2" << kCalciumOk;
    QTest::newRow("400.5, row 10") << "400.5" << "2.5" << calciumHigh("0.5");
    QTest::newRow("800, row 10") << "800" << "2.5" << calciumHigh("400");
    QTest::newRow("801, row 11") << "801" << "2.6" << calciumHigh("401");
    // The last two rows check how typed text is read: blanks around it are ignored, and the comma
    // in 1,500 groups digits, so the fall is 1500 - 400 = 1100.
    QTest::newRow("blanks around") << " 350 " << "2.2" << kCalciumOk;
    QTest::newRow("grouped 1,500") << "1,500" << "2.6" << calciumHigh("1100");
}

void TestBalanceTables::calcium()
{
    QFETCH(QString, reading);
    QFETCH(QString, factor);
    QFETCH(QString, advice);

    m_module.record.CalciumText = LooseValue::text(reading.toStdString());
    m_module.RateCalciumHardness();

    // The kind is checked as well, because a factor stored as the text "1.8" would look the same
    // in the comparison of digits.
    QCOMPARE(m_module.record.CalciumFactor.kind(), LooseValue::Kind::Number);
    QCOMPARE(text(m_module.record.CalciumFactor), factor);
    QCOMPARE(text(m_module.record.CalciumAdvice), advice);
}

// The ok range is 80 to 120, both ends included. The rise is 80 less the reading, and the fall is
// the reading less 120. Unlike the calcium doses, these always show two decimals, trailing zeros
// included: 150 gives a fall of 30 and a dose of 1.60.
void TestBalanceTables::alkalinity_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("advice");

    QTest::newRow("0, row 1") << "0" << "0.7" << alkalinityLow("29.91", "80");
    QTest::newRow("5, row 1") << "5" << "0.7" << alkalinityLow("28.04", "75");
    QTest::newRow("negative") << "-20" << "0.7" << alkalinityLow("37.39", "100");
    QTest::newRow("60, row 4") << "60" << "1.9" << alkalinityLow("7.48", "20");
    // 78 and 79.5 are still too low although their factor is already the 2 of the ok rows, so
    // factor and advice have to be checked separately.
    QTest::newRow("78, row 5") << "78" << "2" << alkalinityLow("0.75", "2");
    QTest::newRow("79.5, row 5") << "79.5" << "2" << alkalinityLow("0.19", "0.5");
    QTest::newRow("80, row 6") << "80" << "2" << kAlkalinityOk;
    QTest::newRow("100, row 6") << "100" << "2" << kAlkalinityOk;
    QTest::newRow("120, row 7") << "120" << "2.2" << kAlkalinityOk;
    QTest::newRow("120.5, row 8") << "120.5" << "2.3" << alkalinityHigh("0.03", "0.5");
    QTest::newRow("150, row 8") << "150" << "2.3" << alkalinityHigh("1.60", "30");
    QTest::newRow("800, row 11") << "800" << "2.9" << alkalinityHigh("36.32", "680");
    QTest::newRow("801, row 12") << "801" << "3" << alkalinityHigh("36.37", "681");
    QTest::newRow("1000, row 12") << "1000" << "3" << alkalinityHigh("47.00", "880");
}

void TestBalanceTables::alkalinity()
{
    QFETCH(QString, reading);
    QFETCH(QString, factor);
    QFETCH(QString, advice);

    m_module.record.AlkalinityText = LooseValue::text(reading.toStdString());
    m_module.RateTotalAlkalinity();

    QCOMPARE(m_module.record.AlkalinityFactor.kind(), LooseValue::Kind::Number);
    QCOMPARE(text(m_module.record.AlkalinityFactor), factor);
    QCOMPARE(text(m_module.record.AlkalinityAdvice), advice);
}

// Temperature has a factor but no advice. The pairs 32 and 32.5, 84 and 84.5, 105 and 105.5 show
// that a bound belongs to the lower row. Readings below the table, such as -5, take the first
// factor, 0.
void TestBalanceTables::temperature_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("factor");

    QTest::newRow("-5") << "-5" << "0";
    QTest::newRow("32") << "32" << "0";
    QTest::newRow("32.5") << "32.5" << "0.1";
    QTest::newRow("46") << "46" << "0.2";
    QTest::newRow("60") << "60" << "0.4";
    QTest::newRow("80") << "80" << "0.7";
    QTest::newRow("84") << "84" << "0.7";
    QTest::newRow("84.5") << "84.5" << "0.8";
    QTest::newRow("105") << "105" << "0.9";
    QTest::newRow("105.5") << "105.5" << "1";
    QTest::newRow("106") << "106" << "1";
}

void TestBalanceTables::temperature()
{
    QFETCH(QString, reading);
    QFETCH(QString, factor);

    m_module.record.TempText = LooseValue::text(reading.toStdString());
    m_module.RateTemperature();

    QCOMPARE(m_module.record.TempFactor.kind(), LooseValue::Kind::Number);
    QCOMPARE(text(m_module.record.TempFactor), factor);
}

// Rise and fall are measured from 7.5, but the dose depends only on the row: 7.25 and 7.4 both
// need 1.20 lb.
void TestBalanceTables::ph_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("advice");

    QTest::newRow("7.25, row 1") << "7.25" << phLow("1.20", "0.25");
    // The difference is shown as the floating-point subtraction leaves it, to 15 significant
    // digits: 7.5 - 7.4 gives 0.0999999999999996, while 7.5 - 7.2 comes out as 0.3. Rounding in
    // the procedure would break these rows.
    QTest::newRow("7.4, row 1") << "7.4" << phLow("1.20", "0.0999999999999996");
    // 7.2 itself is too low, and replaces the earlier advice.
    QTest::newRow("7.2, row 1") << "7.2" << phLow("1.20", "0.3");
    QTest::newRow("7.19, row 2") << "7.19" << phLow("6.00", "0.31");
    QTest::newRow("7.0, row 2") << "7.0" << phLow("6.00", "0.5");
    QTest::newRow("0, row 2") << "0" << phLow("6.00", "7.5");
    // 4.9e-324 is about the smallest positive double, so the rise cannot be told from the 7.5 that
    // a reading of 0 gives.
    QTest::newRow("just above 0, row 2") << "4.9e-324" << phLow("6.00", "7.5");
    // Too high: gallons in tens of thousands, as on the too-low side.
    QTest::newRow("7.51, row 3") << "7.51" << phHigh("2.50", "0.00999999999999979");
    QTest::newRow("7.75, row 3") << "7.75" << phHigh("2.50", "0.25");
    QTest::newRow("7.8, row 3") << "7.8" << phHigh("2.50", "0.3");
    QTest::newRow("8, row 4") << "8" << phHigh("3.00", "0.5");
    QTest::newRow("8.2, row 5") << "8.2" << phHigh("5.00", "0.699999999999999");
    QTest::newRow("8.4, row 5") << "8.4" << phHigh("5.00", "0.9");
    QTest::newRow("8.41, row 6") << "8.41" << phHigh("6.00", "0.91");
    QTest::newRow("8.5, row 6") << "8.5" << phHigh("6.00", "1");
    QTest::newRow("14, the top of the scale, row 6") << "14" << phHigh("6.00", "6.5");
    // Only a reading of exactly 7.5 is ok, however many zeros are typed; 7.4 and 7.51 already call
    // for a dose.
    QTest::newRow("7.5, row 7") << "7.5" << "pH is ok.";
    QTest::newRow("7.50, row 7") << "7.50" << "pH is ok.";
}

void TestBalanceTables::ph()
{
    QFETCH(QString, reading);
    QFETCH(QString, advice);

    m_module.record.PhText = LooseValue::text(reading.toStdString());
    m_module.RatePh();

    // pH has no factor to check here; the advice is the result compared.
    QCOMPARE(text(m_module.record.PhAdvice), advice);
}

// Runs the procedures one after another on a single record and checks that fields belonging to
// those not yet run keep the values from init().
void TestBalanceTables::eachProcedureWritesOnlyItsOwnFields()
{
    tw::PoolRecord &r = m_module.record;
    // All four readings are filled in, so a procedure that touched another's fields would have a
    // usable reading to work from.
    r.CalciumText = LooseValue::text("150");
    r.AlkalinityText = LooseValue::text("60");
    r.TempText = LooseValue::text("80");
    r.PhText = LooseValue::text("7.0");

    m_module.RateCalciumHardness();
    QCOMPARE(text(r.AlkalinityFactor), QStringLiteral("-1"));
    QCOMPARE(text(r.AlkalinityAdvice), QStringLiteral("earlier alkalinity advice"));
    QCOMPARE(text(r.PhAdvice), QStringLiteral("earlier pH advice"));
    QCOMPARE(text(r.TempFactor), QStringLiteral("-1"));

    // RatePh() is never called in this test, so the earlier pH advice has to outlast all three of
    // the other procedures.
    m_module.RateTotalAlkalinity();
    m_module.RateTemperature();
    QCOMPARE(text(r.PhAdvice), QStringLiteral("earlier pH advice"));
    // The readings themselves stay texts, as typed.
    QCOMPARE(r.CalciumText.kind(), LooseValue::Kind::Text);
    // The procedures read numbers out of these texts but must not write them back: the volume
    // keeps its comma.
    QCOMPARE(text(r.CalciumText), QStringLiteral("150"));
    QCOMPARE(text(r.VolumeText), QStringLiteral("20,000"));
}

// This main creates no application object, so nothing tested here may depend on one. The .moc file
// is included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestBalanceTables)
#include "tst_balancetables.moc"
