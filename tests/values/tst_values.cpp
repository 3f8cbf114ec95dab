// The value rules every calculation relies on: both text readings, the
// number forms, half-to-even rounding, LooseValue and ConvertVolumeToKl.
// Registered twice: once as is and once under a comma-decimal C locale, which
// QApplication installs from LC_ALL, to show the rules ignore the locale.
#include "core/LooseValue.h"
#include "core/Module1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using tw::LooseValue;

// Lets the enum be a column type: addColumn and QFETCH in the looseValue table pass it through
// Qt's meta-type system. The macro has to stand outside any namespace and before the first use of
// the type as a column.
Q_DECLARE_METATYPE(LooseValue::Kind)

namespace {

// Borrows the bytes without copying, so the array must outlive the view; a temporary such as
// view(text + " ") lasts until the end of the full expression, long enough for the call. The
// length is passed on explicitly, so a NUL inside the text does not cut it short.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Copies by length, not up to the first NUL, and gives QCOMPARE a type whose contents it can print
// when two texts differ.
QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Seventeen significant digits tell any two different doubles apart: 0.1 + 0.2 shows as
// 0.30000000000000004, where 15 digits would show 0.3 and hide the difference. The suffix marks a
// minus zero, which VERIFY_SAME treats as different from 0.
QString show(double d)
{
    return QString::number(d, 'g', 17) + (std::signbit(d) && d == 0 ? QStringLiteral(" (-0)") : QString());
}

// Same double, telling -0 from 0 and taking NaN as NaN.
bool same(double a, double b)
{
    // NaN has to be settled first, because it compares unequal even to itself.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, so the sign bits are compared as well.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Exact comparison, where QCOMPARE on doubles accepts a small relative difference. It is a macro
// because QVERIFY2 leaves the function it stands in: in a helper function a failure would end just
// the helper and the test would run on. The arguments may be evaluated twice, so they must have no
// side effects.
#define VERIFY_SAME(actual, expected)                                                        \
    QVERIFY2(same((actual), (expected)),                                                     \
             qPrintable(QStringLiteral("got %1, want %2").arg(show(actual), show(expected))))

// Besides being an input, infinity is the expected fixedValue for a figure whose text is too large
// to read back, and NaN the expected one where the text is empty.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Limits must be generous enough for a sanitizer build; a quadratic pass
// over a megabyte would take minutes, not this.
constexpr qint64 kMegabyteBudgetMs = 1000;

} // namespace

// Qt Test runs the private slots in the order declared here and takes the rows of a test from the
// slot of the same name plus "_data", so a pair must be renamed together. The class has no fields:
// whatever a test needs comes from its row or is built inside it.
class TestValues : public QObject {
    Q_OBJECT

private slots:
    void decimalCommaLocale();

    void parseNumber_data();
    void parseNumber();
    void leadingNumber_data();
    void leadingNumber();
    void megabyteTexts_data();
    void megabyteTexts();

    void forms_data();
    void forms();
    void formsReadBack_data();
    void formsReadBack();
    void roundHalfEven_data();
    void roundHalfEven();

    void looseValue_data();
    void looseValue();
    void assignmentReplacesKind();
    void recordStartsEmpty();

    void convertVolumeToKl_data();
    void convertVolumeToKl();
};

// In the run registered with a comma-decimal locale, prove the locale really
// is active after QApplication start-up; otherwise the second run proves
// nothing. The other run skips.
void TestValues::decimalCommaLocale()
{
    // The environment of the second run has to set this variable to exactly "1"; any other value
    // skips the test. The null check comes first because a string_view must not be built from a
    // null pointer.
    const char *expected = std::getenv("TIDEWELL_EXPECT_DECIMAL_COMMA");
    if (!expected || std::string_view(expected) != "1")
        QSKIP("runs only in the comma-decimal run");
    // The locale is taken over when the application object is built, so without one the check
    // below would look at the plain "C" locale.
    QVERIFY(qApp);
    // localeconv returns a pointer to storage owned by the C library, which a later locale call
    // may overwrite. The setlocale call in the message passes nullptr and so just asks for the
    // current name.
    const std::lconv *conv = std::localeconv();
    QVERIFY2(conv && std::string_view(conv->decimal_point) == ",",
             qPrintable(QStringLiteral("C locale is '%1' with decimal point '%2': the de_DE.UTF-8 locale is "
                                       "missing; generate it with: localedef -i de_DE -f UTF-8 de_DE.UTF-8")
                            .arg(QString::fromLocal8Bit(std::setlocale(LC_NUMERIC, nullptr)),
                                 QString::fromLocal8Bit(conv ? conv->decimal_point : "?"))));
    // The locale-bound C reading really does differ here...
    QCOMPARE(std::strtod("7.4", nullptr), 7.0);
    // ...and ours does not.
    VERIFY_SAME(tw::parseNumber("7.4").value(), 7.4);
    // Both directions are covered: two readings, then three written forms. In the last one the
    // comma still separates thousands, although this locale uses it as the decimal sign.
    VERIFY_SAME(tw::leadingNumber("7.4"), 7.4);
    QCOMPARE(bytes(tw::generalForm(7.4)), QByteArray("7.4"));
    QCOMPARE(bytes(tw::fixedForm(1234.567)), QByteArray("1234.57"));
    QCOMPARE(bytes(tw::groupedForm(1234567)), QByteArray("1,234,567"));
}

// parseNumber must take the whole text or fail. In the failing rows the expected value is a filler
// that the test does not look at.
void TestValues::parseNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");

    // A plain string literal becomes a QByteArray only up to its first NUL, so rows with a NUL
    // inside pass the array and its length themselves.
    auto ok = [](const char *name, QByteArray text, double value) {
        QTest::newRow(name) << text << true << value;
    };
    auto fails = [](const char *name, QByteArray text) { QTest::newRow(name) << text << false << 0.0; };

    ok("grouped 20,000", "20,000", 20000);
    ok("blanks around 7.4", " 7.4 ", 7.4);
    // A comma before the point is dropped, never read as a decimal sign: "7,4" becomes "74".
    ok("7,4 groups digits", "7,4", 74);
    ok("1e3", "1e3", 1000);
    // leadingNumber reads 7.4 from this same text; here the unit left over makes the reading fail.
    fails("number and unit", "7.4 ppm");
    fails("empty text", "");
    fails("blanks alone", "   ");
    fails("two full stops", "1.2.3");
    fails("letters", "abc");

    ok("many blanks around", "    -12.5     ", -12.5);
    ok("plus sign", "+7", 7);
    // The sign of zero survives the reading, which only the sign-bit check in same() can show.
    ok("minus zero", "-0", -0.0);
    ok("point first", ".5", 0.5);
    ok("point last", "5.", 5);
    ok("capital exponent", "1.5E-3", 0.0015);
    ok("exponent plus", "2e+2", 200);
    // The comma goes first, leaving 1234.5e2, that is 1234.5 x 100 = 123450.
    ok("grouped with fraction and exponent", "1,234.5e2", 123450);
    ok("leading zeros are decimal", "017", 17);
    // The place of a comma is not checked against groups of three: before the point it may lead,
    // trail or be doubled. There must still be a digit somewhere, so a lone comma fails below.
    ok("leading comma", ",5", 5);
    ok("trailing comma", "5,", 5);
    ok("double comma", "1,,2", 12);
    ok("comma before point", "-,5", -5);
    ok("commas then fraction", ",.5", 0.5);
    ok("nearest double of 0.1", "0.1", 0.1);
    // Above 2^53 = 9007199254740992 doubles lie 2 apart, so this number is exactly halfway between
    // ...992 and ...994, and the tie goes to the one with the even significand.
    ok("tie to even above 2^53", "9007199254740993", 9007199254740992.0);
    ok("largest double", "1.7976931348623157e308", DBL_MAX);
    // Still nearer to DBL_MAX than the point where rounding goes to infinity. One more in the last
    // digit, ...159e308 in the failing rows, passes that point.
    ok("rounds down to largest double", "1.7976931348623158e308", DBL_MAX);
    ok("smallest subnormal", "4.9406564584124654e-324", 4.9406564584124654e-324);
    // Half the smallest subnormal is about 2.47e-324; 3e-324 lies above it and so rounds up
    // instead of vanishing.
    ok("rounds up to smallest subnormal", "3e-324", 4.9406564584124654e-324);
    // Too small is not an error: the result is a zero that keeps its sign. Too large is one, as
    // the 1e400 rows show.
    ok("underflow gives zero", "1e-400", 0.0);
    ok("negative underflow gives minus zero", "-1e-400", -0.0);
    // With zero digits the exponent has no effect, even one far too long for a 64-bit integer, so
    // it must be neither overflowed nor refused.
    ok("zero with huge exponent", "0e999999999999999999999", 0.0);

    fails("beyond a double", "1e400");
    fails("negative beyond a double", "-1e400");
    fails("rounds to infinity", "1.7976931348623159e308");
    fails("lone plus", "+");
    fails("lone minus", "-");
    fails("lone point", ".");
    fails("lone comma", ",");
    fails("sign and point", "-.");
    // Grouping ends at the point; a comma in the fraction makes the text invalid.
    fails("comma after point", "1.2,3");
    fails("commas and points", "1,2,3.4.5");
    fails("inner blank", "1 2");
    fails("double sign", "--7");
    fails("mixed signs", "+-7");
    fails("trailing sign", "5-");
    fails("exponent without digits", "1E");
    fails("exponent sign without digits", "1e+");
    fails("exponent alone", "e5");
    fails("exponent with point", "1e2.5");
    // leadingNumber accepts D as an exponent marker and this reading does not; the two grammars
    // differ on purpose in these tables.
    fails("D exponent", "1D3");
    // Only the space counts as a blank here, while leadingNumber also skips tabs and line feeds.
    fails("tab is not a blank", "\t7\t");
    fails("line feed is not a blank", "7\n");
    // C's strtod accepts words for NaN and infinity, and hexadecimal too, so a reading handed
    // straight to it would let these rows and the 0x rows through.
    fails("NaN", "NaN");
    fails("nan", "nan");
    fails("inf", "inf");
    fails("Infinity", "-Infinity");
    fails("currency sign", "$5");
    fails("euro sign", "5 \xE2\x82\xAC");
    fails("parentheses", "(5)");
    fails("hexadecimal", "0x10");
    fails("hexadecimal float", "0x1p3");
    fails("basic hex prefix", "&H10");
    fails("octal prefix", "&O17");
    fails("arabic-indic digits", "\xD9\xA1\xD9\xA2");
    fails("fullwidth digit", "\xEF\xBC\x91");
    // The literal is split after \0 because "\02" would be read as one octal escape. The length of
    // 3 keeps the NUL and what follows it.
    fails("embedded NUL", QByteArray("1\0" "2", 3));
    fails("trailing NUL", QByteArray("12\0", 3));
}

void TestValues::parseNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);

    const std::optional<double> result = tw::parseNumber(view(text));
    // A mismatch ends the test here, so the optional is dereferenced below only when it holds a
    // value.
    QCOMPARE(result.has_value(), ok);
    if (ok)
        VERIFY_SAME(*result, expected);
}

// This reading has no way to fail: it takes the longest number at the start of the text and gives
// 0 if there is none. The result is thus a plain double, with no "ok" column.
void TestValues::leadingNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("number and unit") << QByteArray("12.5 ft") << 12.5;
    // Blanks are dropped wherever they stand, so " 1 2" is read as "12".
    QTest::newRow("blanks inside") << QByteArray(" 1 2") << 12.0;
    // No grouping here: the comma ends the number after the 1, where parseNumber would read 1500.
    QTest::newRow("comma ends") << QByteArray("1,500") << 1.0;
    QTest::newRow("unit first") << QByteArray("ft 12") << 0.0;
    QTest::newRow("negative") << QByteArray("-4") << -4.0;
    QTest::newRow("empty text") << QByteArray() << 0.0;

    QTest::newRow("ppm") << QByteArray("7.4 ppm") << 7.4;
    QTest::newRow("tabs and line feeds dropped") << QByteArray("\t3\n4") << 34.0;
    QTest::newRow("carriage return ends") << QByteArray("3\r4") << 3.0;
    // Blanks go before the exponent is read as well, so this is "1e-3", or 0.001.
    QTest::newRow("blanks in exponent") << QByteArray("1 e - 3") << 0.001;
    QTest::newRow("sign then blank") << QByteArray("- 4") << -4.0;
    QTest::newRow("E exponent") << QByteArray("12E3") << 12000.0;
    QTest::newRow("d exponent") << QByteArray("12d3") << 12000.0;
    QTest::newRow("D negative exponent") << QByteArray("12D-1") << 1.2;
    // An exponent marker without digits after it is left out and the number before it stands;
    // parseNumber refuses such a text.
    QTest::newRow("marker alone") << QByteArray("12e") << 12.0;
    QTest::newRow("marker and sign") << QByteArray("12e+") << 12.0;
    QTest::newRow("marker then letter") << QByteArray("12ex") << 12.0;
    QTest::newRow("second exponent ends") << QByteArray("1e5e5") << 100000.0;
    QTest::newRow("point then exponent") << QByteArray("1.e2") << 100.0;
    QTest::newRow("second point ends") << QByteArray("1.2.3") << 1.2;
    QTest::newRow("point first") << QByteArray("+.5") << 0.5;
    // No digits means a plain zero: the sign of a lone minus is not kept, whereas "-0" below does
    // give minus zero.
    QTest::newRow("lone minus") << QByteArray("-") << 0.0;
    QTest::newRow("lone point") << QByteArray(".") << 0.0;
    QTest::newRow("exponent only") << QByteArray("e5") << 0.0;
    QTest::newRow("double sign") << QByteArray("--4") << 0.0;
    QTest::newRow("trailing sign") << QByteArray("5-") << 5.0;
    QTest::newRow("minus zero") << QByteArray("-0") << -0.0;
    // Too large a number is held at the largest double with its sign, in contrast to parseNumber,
    // which gives no value.
    QTest::newRow("beyond a double saturates") << QByteArray("1e400") << DBL_MAX;
    QTest::newRow("negative saturates") << QByteArray("-1e400") << -DBL_MAX;
    QTest::newRow("underflow gives zero") << QByteArray("1e-400") << 0.0;
    QTest::newRow("NaN") << QByteArray("NaN") << 0.0;
    QTest::newRow("inf") << QByteArray("inf") << 0.0;
    // The number ends at the x, so just the leading 0 is read.
    QTest::newRow("hexadecimal") << QByteArray("0x10") << 0.0;
    QTest::newRow("basic hex prefix") << QByteArray("&H10") << 0.0;
    QTest::newRow("currency sign") << QByteArray("$5") << 0.0;
    QTest::newRow("parentheses") << QByteArray("(5)") << 0.0;
    QTest::newRow("arabic-indic digits") << QByteArray("\xD9\xA1\xD9\xA2") << 0.0;
    QTest::newRow("digit then fullwidth digit") << QByteArray("1\xEF\xBC\x91") << 1.0;
    QTest::newRow("embedded NUL ends") << QByteArray("1\0" "2", 3) << 1.0;
}

void TestValues::leadingNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    VERIFY_SAME(tw::leadingNumber(view(text)), expected);
}

// A megabyte of input converts exactly, in linear time.
void TestValues::megabyteTexts_data()
{
    // Each text goes through both readings: "parses" and "parsed" belong to parseNumber, "leading"
    // to leadingNumber. "parsed" is a filler where "parses" is false.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<double>("parsed");
    QTest::addColumn<double>("leading");

    constexpr int kMega = 1 << 20;
    const QByteArray zeros(kMega, '0');
    // Just above halfway between two doubles, decided by the very last digit.
    QTest::newRow("last digit decides")
        << QByteArray("9007199254740993." + zeros + "1") << true << 9007199254740994.0 << 9007199254740994.0;
    // Without the final 1 of the row above, the value is exactly 9007199254740993 and ties to
    // ...992; with it, the result is ...994. A reading that gave up after a fixed number of digits
    // would return the same value for both.
    QTest::newRow("exact halfway ties to even")
        << QByteArray("9007199254740993." + zeros) << true << 9007199254740992.0 << 9007199254740992.0;
    // The 1 stands in decimal place 1048577, after 1048576 zeros, and the exponent moves it back
    // by as many places: the result is exactly 1.
    QTest::newRow("leading zeros then exponent")
        << QByteArray("0." + zeros + "1e1048577") << true << 1.0 << 1.0;
    QTest::newRow("digits beyond a double")
        << QByteArray(kMega, '7') << false << 0.0 << DBL_MAX;
    QTest::newRow("negative digits beyond a double")
        << QByteArray("-" + QByteArray(kMega, '7')) << false << 0.0 << -DBL_MAX;
    QTest::newRow("vanishing fraction") << QByteArray("0." + zeros + "1") << true << 0.0 << 0.0;
    // Leading zeros of an exponent do not count towards its size: this is 1e2.
    QTest::newRow("long exponent") << QByteArray("1e" + zeros + "2") << true << 100.0 << 100.0;
    // The exponent has a million digits, so adding it up in an integer without a limit would wrap
    // round and could give an ordinary number.
    QTest::newRow("huge exponent") << QByteArray("1e" + QByteArray(kMega, '9')) << false << 0.0 << DBL_MAX;

    // A quarter of a megabyte of four-byte groups, then 001.5. parseNumber drops the commas and
    // gets 1.5; leadingNumber stops at the first comma, having read 000.
    QByteArray grouped;
    for (int i = 0; i < kMega / 4; ++i)
        grouped += "000,";
    grouped += "001.5";
    QTest::newRow("grouping commas throughout") << grouped << true << 1.5 << 0.0;

    // Half a megabyte of "0 " pairs. The inner blanks make parseNumber fail, while leadingNumber
    // drops them and reads zeros followed by 4.25.
    QByteArray spaced;
    for (int i = 0; i < kMega / 2; ++i)
        spaced += "0 ";
    QTest::newRow("blanks throughout") << QByteArray(spaced + "4.25") << false << 0.0 << 4.25;
    QTest::newRow("blanks around")
        << QByteArray(QByteArray(kMega, ' ') + "-2" + QByteArray(kMega, ' ')) << true << -2.0 << -2.0;
    // leadingNumber stops at the NUL, but the 5 and its million zeros are already beyond a double,
    // so it saturates; parseNumber refuses the NUL.
    QTest::newRow("digits then a NUL")
        << QByteArray("5" + zeros + QByteArray(1, '\0') + "9") << false << 0.0 << DBL_MAX;
}

void TestValues::megabyteTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    QFETCH(double, parsed);
    QFETCH(double, leading);

    // The clock covers both readings together and is read before the checks, so their cost does
    // not count. The time is checked last: a wrong value is reported ahead of a slow one.
    QElapsedTimer timer;
    timer.start();
    const std::optional<double> p = tw::parseNumber(view(text));
    const double l = tw::leadingNumber(view(text));
    const qint64 elapsed = timer.elapsed();

    QCOMPARE(p.has_value(), parses);
    if (parses)
        VERIFY_SAME(*p, parsed);
    VERIFY_SAME(l, leading);
    QVERIFY2(elapsed < kMegabyteBudgetMs, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
}

// The general form shows up to 15 significant digits, the fixed form two decimals, the grouped
// form a whole number with commas and at least four digits, hence "0,005" for 5.
void TestValues::forms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("general");
    QTest::addColumn<QByteArray>("fixed");
    QTest::addColumn<QByteArray>("grouped");

    auto row = [](const char *name, double v, QByteArray g, QByteArray f, QByteArray z) {
        QTest::newRow(name) << v << g << f << z;
    };
    row("0", 0, "0", "0.00", "0,000");
    // A tie in the written forms goes away from zero: half-to-even would give 0.12. Likewise 0.5
    // becomes "0,001" in the next row, though roundHalfEven(0.5) is 0.
    row("0.125", 0.125, "0.125", "0.13", "0,000");
    row("0.5", 0.5, "0.5", "0.50", "0,001");
    row("-0.5", -0.5, "-0.5", "-0.50", "-0,001");
    row("5", 5, "5", "5.00", "0,005");
    row("22.5", 22.5, "22.5", "22.50", "0,023");
    row("500", 500, "500", "500.00", "0,500");
    row("999.5", 999.5, "999.5", "999.50", "1,000");
    row("1234.567", 1234.567, "1234.567", "1234.57", "1,235");
    row("12345.6", 12345.6, "12345.6", "12345.60", "12,346");
    row("1234567", 1234567, "1234567", "1234567.00", "1,234,567");
    row("1/3", 1.0 / 3, "0.333333333333333", "0.33", "0,000");
    row("0.1+0.2", 0.1 + 0.2, "0.3", "0.30", "0,000");
    // Below 0.0001 the general form changes to an exponent of at least two digits; at the top it
    // does so from 1E+15.
    row("0.00001", 0.00001, "1E-05", "0.00", "0,000");
    // At 15 digits first, so the last of these shows 15 digits in every form.
    row("1E+15", 1e15, "1E+15", "1000000000000000.00", "1,000,000,000,000,000");
    row("1234567890123456", 1234567890123456.0, "1.23456789012346E+15", "1234567890123460.00",
        "1,234,567,890,123,460");

    row("minus zero", -0.0, "0", "0.00", "0,000");
    row("-0.4 rounds to zero", -0.4, "-0.4", "-0.40", "0,000");
    // The minus sign goes when the digits shown are all zero. fixedValue has to give a plain 0
    // here too, as the comparison in forms() tells it from -0.
    row("-0.004 rounds to zero", -0.004, "-0.004", "0.00", "0,000");
    row("-0.005 rounds away", -0.005, "-0.005", "-0.01", "0,000");
    // The nearest double is slightly below 2.675, so rounding it directly would give 2.67.
    // Rounding to 15 digits first restores 2.67500000000000, which then goes up to 2.68.
    row("2.675 is 2.67499.. as a double", 2.675, "2.675", "2.68", "0,003");
    row("-2.675", -2.675, "-2.675", "-2.68", "-0,003");
    row("1.005 is 1.00499.. as a double", 1.005, "1.005", "1.01", "0,001");
    row("carry through nines", 9.995, "9.995", "10.00", "0,010");
    row("carry adds a digit", 99.995, "99.995", "100.00", "0,100");
    row("9999.5", 9999.5, "9999.5", "9999.50", "10,000");
    row("-999.5", -999.5, "-999.5", "-999.50", "-1,000");
    row("-1234567", -1234567, "-1234567", "-1234567.00", "-1,234,567");
    // At 15 digits this is 0.5, which the grouped form then rounds up to 1. roundHalfEven works on
    // the double itself and gives 0 for the same value.
    row("just below a half", 0.49999999999999994, "0.5", "0.50", "0,001");
    row("2/3", 2.0 / 3, "0.666666666666667", "0.67", "0,001");
    row("0.0001 stays plain", 0.0001, "0.0001", "0.00", "0,000");
    row("0.00012345", 0.00012345, "0.00012345", "0.00", "0,000");
    // Plain or exponent form is chosen after rounding to 15 digits: this value rounds up to 0.0001
    // and is written plainly. 999999999999999.9 crosses the upper limit in the same way and
    // becomes 1E+15.
    row("rounds up into plain", 0.000099999999999999999, "0.0001", "0.00", "0,000");
    row("-1E-05", -0.00001, "-1E-05", "0.00", "0,000");
    row("1.5E-07", 1.5e-7, "1.5E-07", "0.00", "0,000");
    row("largest plain", 999999999999999.0, "999999999999999", "999999999999999.00", "999,999,999,999,999");
    row("rounds up out of plain", 999999999999999.9, "1E+15", "1000000000000000.00", "1,000,000,000,000,000");
    row("15 digits plain", 123456789012345.0, "123456789012345", "123456789012345.00", "123,456,789,012,345");
    row("fraction at 15 digits", 12345678.123456789, "12345678.1234568", "12345678.12", "12,345,678");
    // 1E+100 has 101 digits: a 1 and 100 zeros, or "10" and 33 groups of three.
    row("1E+100", 1e100, "1E+100", "1" + QByteArray(100, '0') + ".00", "10" + QByteArray(",000").repeated(33));
    row("-1.5E+20", -1.5e20, "-1.5E+20", "-150000000000000000000.00", "-150,000,000,000,000,000,000");
    // Rounded to 15 digits the figure is slightly above DBL_MAX, so parseNumber cannot read the
    // fixed text back; this is the row where forms() expects fixedValue to be infinity. The 309
    // digits are 15 shown and 294 zeros, or 98 groups.
    row("largest double", DBL_MAX, "1.79769313486232E+308", "179769313486232" + QByteArray(294, '0') + ".00",
        "179,769,313,486,232" + QByteArray(",000").repeated(98));
    row("smallest subnormal", 4.9406564584124654e-324, "4.94065645841247E-324", "0.00", "0,000");
    // Values that are not finite have no written form: each of the three texts is empty, and
    // fixedValue gives NaN.
    row("infinity", kInf, "", "", "");
    row("minus infinity", -kInf, "", "", "");
    row("NaN", kNaN, "", "", "");
}

void TestValues::forms()
{
    QFETCH(double, value);
    QFETCH(QByteArray, general);
    QFETCH(QByteArray, fixed);
    QFETCH(QByteArray, grouped);

    QCOMPARE(bytes(tw::generalForm(value)), general);
    QCOMPARE(bytes(tw::fixedForm(value)), fixed);
    QCOMPARE(bytes(tw::groupedForm(value)), grouped);
    // The fixed figure as a number, for a figure worked out from numbers
    // (the index of a stored test): what its text reads back as, bit for bit.
    // A figure beyond the largest double reads back as nothing; it stands
    // for infinity.
    VERIFY_SAME(tw::fixedValue(value),
                fixed.isEmpty() ? kNaN : tw::parseNumber(fixed.toStdString()).value_or(std::copysign(kInf, value)));
}

// What the program writes it must read back as the number it shows: the
// Capacity result goes into VolumeText and is read again by
// ConvertVolumeToKl, a general form is compared and re-read.
void TestValues::formsReadBack_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("general");
    QTest::addColumn<double>("fixed");
    QTest::addColumn<double>("grouped");

    QTest::newRow("20250") << 20250.0 << 20250.0 << 20250.0 << 20250.0;
    QTest::newRow("1/3") << 1.0 / 3 << 0.333333333333333 << 0.33 << 0.0;
    // The grouped text is "-0,003": the padding zero and the comma are ignored on reading, which
    // leaves -3.
    QTest::newRow("-2.675") << -2.675 << -2.675 << -2.68 << -3.0;
    QTest::newRow("1234567.5") << 1234567.5 << 1234567.5 << 1234567.5 << 1234568.0;
    // The general form may contain an exponent, so parseNumber has to accept one for this round
    // trip to work.
    QTest::newRow("1E-05") << 0.00001 << 0.00001 << 0.0 << 0.0;
    QTest::newRow("1.23456789012346E+15")
        << 1234567890123456.0 << 1234567890123460.0 << 1234567890123460.0 << 1234567890123460.0;
    QTest::newRow("smallest subnormal") << 4.9406564584124654e-324 << 4.94065645841247e-324 << 0.0 << 0.0;
}

void TestValues::formsReadBack()
{
    QFETCH(double, value);
    QFETCH(double, general);
    QFETCH(double, fixed);
    QFETCH(double, grouped);

    const std::optional<double> g = tw::parseNumber(tw::generalForm(value));
    const std::optional<double> f = tw::parseNumber(tw::fixedForm(value));
    const std::optional<double> z = tw::parseNumber(tw::groupedForm(value));
    // Rows must have texts that can be read back. An infinity would fail here, since its empty
    // text is not a number.
    QVERIFY(g && f && z);
    QCOMPARE(*g, general);
    QCOMPARE(*f, fixed);
    QCOMPARE(*z, grouped);
}

// A tie goes to the even neighbour: 1.5 and 2.5 both give 2. This differs from the written forms
// above, which round ties away from zero.
void TestValues::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("5.5 average depth") << 5.5 << 6.0;
    QTest::newRow("6.5") << 6.5 << 6.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("2.4") << 2.4 << 2.0;
    QTest::newRow("2.6") << 2.6 << 3.0;
    QTest::newRow("-2.6") << -2.6 << -3.0;
    QTest::newRow("0") << 0.0 << 0.0;
    // floor(x + 0.5) gets this one wrong.
    QTest::newRow("just below a half") << 0.49999999999999994 << 0.0;
    // Just below 2^52 = 4503599627370496 doubles lie 0.5 apart, the last range where a half
    // exists. The neighbours are ...495 and ...496, and the even one wins.
    QTest::newRow("halfway near 2^52") << 4503599627370495.5 << 4503599627370496.0;
    QTest::newRow("above 2^53") << 9007199254740994.0 << 9007199254740994.0;
    // The result is a double and is not held to the range of a 16-bit integer, whose largest value
    // is 32767.
    QTest::newRow("32767.5 leaves 16 bits") << 32767.5 << 32768.0;
    QTest::newRow("-32768.5") << -32768.5 << -32768.0;
    QTest::newRow("largest double") << DBL_MAX << DBL_MAX;
    QTest::newRow("infinity unchanged") << kInf << kInf;
    QTest::newRow("minus infinity unchanged") << -kInf << -kInf;
    QTest::newRow("NaN unchanged") << kNaN << kNaN;
}

void TestValues::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    VERIFY_SAME(tw::roundHalfEven(value), expected);
}

// "number" counts only where "converts" is true; "text" is what toText gives and equalsText must
// accept.
void TestValues::looseValue_data()
{
    QTest::addColumn<LooseValue>("value");
    QTest::addColumn<LooseValue::Kind>("kind");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("text");

    using K = LooseValue::Kind;
    // An empty value converts to 0, but a text of no characters does not convert at all, although
    // both have the same text.
    QTest::newRow("empty") << LooseValue() << K::Empty << true << 0.0 << QByteArray();
    QTest::newRow("empty text is not empty")
        << LooseValue::text("") << K::Text << false << 0.0 << QByteArray();
    QTest::newRow("number zero") << LooseValue::number(0) << K::Number << true << 0.0 << QByteArray("0");
    // The stored number keeps its minus sign; the text, being the general form, drops it.
    QTest::newRow("minus zero") << LooseValue::number(-0.0) << K::Number << true << -0.0 << QByteArray("0");
    // Only the text is rounded to 15 digits. toNumber gives back the full double, so calculating
    // with the value loses nothing.
    QTest::newRow("number joins in general form")
        << LooseValue::number(0.1 + 0.2) << K::Number << true << 0.1 + 0.2 << QByteArray("0.3");
    QTest::newRow("small number") << LooseValue::number(0.00001) << K::Number << true << 0.00001
                                  << QByteArray("1E-05");
    QTest::newRow("text stays text") << LooseValue::text("7.5") << K::Text << true << 7.5 << QByteArray("7.5");
    QTest::newRow("grouped text") << LooseValue::text("20,250") << K::Text << true << 20250.0
                                  << QByteArray("20,250");
    QTest::newRow("text with unit") << LooseValue::text("7.4 ppm") << K::Text << false << 0.0
                                    << QByteArray("7.4 ppm");
    // The blanks do not hinder the conversion, yet they stay in the text; storing a text does not
    // trim it.
    QTest::newRow("text with blanks") << LooseValue::text(" 7.4 ") << K::Text << true << 7.4
                                      << QByteArray(" 7.4 ");
    QTest::newRow("advice text") << LooseValue::text("pH is ok.") << K::Text << false << 0.0
                                 << QByteArray("pH is ok.");
}

void TestValues::looseValue()
{
    QFETCH(LooseValue, value);
    QFETCH(LooseValue::Kind, kind);
    QFETCH(bool, converts);
    QFETCH(double, number);
    QFETCH(QByteArray, text);

    QCOMPARE(value.kind(), kind);
    // isEmpty goes by kind and not by length: a Text value of no characters is not empty.
    QCOMPARE(value.isEmpty(), kind == LooseValue::Kind::Empty);
    const std::optional<double> n = value.toNumber();
    QCOMPARE(n.has_value(), converts);
    if (converts)
        VERIFY_SAME(*n, number);

    // Joining and comparing with a text constant both use the same text.
    QCOMPARE(bytes(value.toText()), text);
    QVERIFY(value.equalsText(view(text)));
    // A blank added at either end must make the texts differ, so equalsText may not trim, nor
    // compare as numbers.
    QVERIFY(!value.equalsText(view(text + " ")));
    QVERIFY(!value.equalsText(view(" " + text)));
    // Texts without small letters, such as "20,250" or "1E-05", equal their own upper-case form,
    // so the check for case would contradict the one above and is left out for them.
    if (text != text.toUpper())
        QVERIFY(!value.equalsText(view(text.toUpper())));
    QCOMPARE(bytes("Volume: " + value.toText() + " gal"), "Volume: " + text + " gal");
}

// One variable goes from number to text to empty. Nothing of the earlier content may show through:
// "abc" must not convert to the old 5.
void TestValues::assignmentReplacesKind()
{
    LooseValue v = LooseValue::number(5);
    v = LooseValue::text("abc");
    QCOMPARE(v.kind(), LooseValue::Kind::Text);
    QVERIFY(!v.toNumber());
    v = LooseValue();
    QVERIFY(v.isEmpty());
    // An empty value gives an actual 0, not a missing number.
    QCOMPARE(v.toNumber(), std::optional<double>(0.0));
    QVERIFY(v.equalsText(""));

    // A stored NaN or infinity has no general form; it must not pass as "".
    for (double notFinite : {kInf, -kInf, kNaN}) {
        // toText is empty for these values and still equalsText("") is false, so equalsText cannot
        // simply compare with toText: a test for a blank field would otherwise match a failed
        // calculation.
        const LooseValue n = LooseValue::number(notFinite);
        QCOMPARE(n.kind(), LooseValue::Kind::Number);
        QVERIFY(!n.equalsText(""));
        QVERIFY(!n.equalsText("inf"));
        QVERIFY(!n.equalsText("nan"));
        QCOMPARE(bytes(n.toText()), QByteArray());
    }
}

void TestValues::recordStartsEmpty()
{
    const tw::Module1 m;
    const tw::PoolRecord &r = m.record;
    // Pointers avoid copying the fields. The list is kept by hand, so a LooseValue field added to
    // the record is checked only once it is named here.
    for (const LooseValue *f :
         {&r.VolumeText, &r.VolumeKl, &r.LengthFt, &r.WidthFt, &r.ShallowFt, &r.DeepFt, &r.ShapeFactor,
          &r.PoolShape, &r.CalciumText, &r.AlkalinityText, &r.PhText, &r.TempText, &r.CalciumFactor,
          &r.AlkalinityFactor, &r.TempFactor, &r.SiText, &r.PhAdvice, &r.CalciumAdvice, &r.AlkalinityAdvice,
          &r.StabilizerAdvice})
        QVERIFY(f->isEmpty());
}

void TestValues::convertVolumeToKl_data()
{
    QTest::addColumn<LooseValue>("volumeText");
    QTest::addColumn<double>("kilolitres");
    QTest::addColumn<QByteArray>("general");

    QTest::newRow("before any volume") << LooseValue() << 0.0 << QByteArray("0");
    // The comma is dropped: 12345 x 3.785412 / 1000 = 46.73091114. The expected double is off in
    // the last places, while its general form hides this at 15 digits.
    QTest::newRow("12,345") << LooseValue::text("12,345") << 46.730911139999996 << QByteArray("46.73091114");
    // This is how groupedForm writes 500, so the padding zero must not change the volume.
    QTest::newRow("0,500 reads 500") << LooseValue::text("0,500") << 1.892706 << QByteArray("1.892706");
    QTest::newRow("20,250") << LooseValue::text("20,250") << 76.65459299999999 << QByteArray("76.654593");
    QTest::newRow("0,000") << LooseValue::text("0,000") << 0.0 << QByteArray("0");
    // (3.785412 x 3) / 1000 differs in the last bit from 3.785412 x (3 / 1000)
    // and from 3 x 0.003785412: the product comes first.
    QTest::newRow("product first") << LooseValue::text("0,003") << 0.011356235999999999
                                   << QByteArray("0.011356236");
    QTest::newRow("a number") << LooseValue::number(1000) << 3.785412 << QByteArray("3.785412");
    // A text that cannot be read gives the number 0; no error is raised and no earlier figure is
    // kept.
    QTest::newRow("not a number gives 0") << LooseValue::text("12,345 gal") << 0.0 << QByteArray("0");
    QTest::newRow("empty text gives 0") << LooseValue::text("") << 0.0 << QByteArray("0");
}

void TestValues::convertVolumeToKl()
{
    QFETCH(LooseValue, volumeText);
    QFETCH(double, kilolitres);
    QFETCH(QByteArray, general);

    tw::Module1 m;
    m.record.VolumeKl = LooseValue::number(99); // a stale figure must go
    m.record.VolumeText = volumeText;
    m.ConvertVolumeToKl();
    // The result is a Number in each row, even for an empty or unreadable volume, so the value()
    // call below has something to return.
    QCOMPARE(m.record.VolumeKl.kind(), LooseValue::Kind::Number);
    const double kl = m.record.VolumeKl.toNumber().value();
    // Compared with == because the tolerance of QCOMPARE would hide the last-bit difference that
    // the "product first" row is there to catch.
    QVERIFY2(kl == kilolitres, qPrintable(show(kl)));
    QVERIFY(m.record.VolumeKl.equalsText(view(general)));
    // The volume text itself is left as it was.
    QCOMPARE(m.record.VolumeText.kind(), volumeText.kind());
    QCOMPARE(bytes(m.record.VolumeText.toText()), bytes(volumeText.toText()));
}

// QTEST_MAIN creates the application object before the tests run, which decimalCommaLocale depends
// on; a main without one would leave the C locale unset. The moc file is included after it because
// a Q_OBJECT class defined in a .cpp needs its generated code in the same unit.
QTEST_MAIN(TestValues)
#include "tst_values.moc"
