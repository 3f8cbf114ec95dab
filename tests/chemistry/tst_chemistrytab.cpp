// The Chemistry tab through the real main window: its charts and boxes,
// and "Calculate SI" from typing to the message box.
#include "CapacityPress.h"
#include "common/MainWindowFixture.h"
#include "RecordFields.h"
#include "RefusalTexts.h"
#include "common/TestMain.h"

#include "ui/shared/AppStyle.h"
#include "ui/main/ChemistryTab.h"
#include "ui/main/TabPage.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>

using tw::test::SeenBox;

namespace {

constexpr int kChemistryTab = 1;
const QString kPair = QStringLiteral("\r\n\r\n");
const QString kOkHeader = QStringLiteral("SI is ok.");
const QString kLowHeader = QStringLiteral(
    "SI too low! Follow suggestions below to raise SI to between -0.5 and 0.5.  Remember to "
    "always consult your local pool professional for final answers and suggestions!");
const QString kHighHeader = QStringLiteral(
    "SI too high!  Follow suggestions below to raise SI to between -0.5 and 0.5.  Remember to "
    "always consult your local pool professional for final answers and suggestions!");
const QString kPhClosing = QStringLiteral(
    ".  Do this and test your water after 12 hours before following any other suggestions.");

QString advice(const tw::LooseValue &v)
{
    return QString::fromStdString(v.toText());
}

} // namespace

class TestChemistryTab : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void captions_data();
    void captions();
    void artwork();
    void boxes();
    void tabOrder();

    void verdict_data();
    void verdict();
    void wholeMessage();
    void typicalRunFromCapacity();
    void missingField_data();
    void missingField();
    void noVolume();
    void refusedBeforeAnythingChanges_data();
    void refusedBeforeAnythingChanges();
    void negativeVolumeFromCapacity_data();
    void negativeVolumeFromCapacity();
    void appendCarriesTheTypedTexts();
    void markupIsShownAsTyped_data();
    void markupIsShownAsTyped();

private:
    void enter(const QString &ph, const QString &temp, const QString &alkalinity,
               const QString &calcium)
    {
        m_f->showTab(kChemistryTab);
        m_f->type("txtpH(2)", ph);
        m_f->type("txtTemp", temp);
        m_f->type("txtTotAlk", alkalinity);
        m_f->type("txtCalHd", calcium);
    }
    // One press of "Calculate SI" that must show exactly one box.
    SeenBox press()
    {
        const auto seen = m_f->click("Command3");
        if (seen.size() != 1)
            qFatal("Calculate SI showed %d boxes", int(seen.size()));
        return seen.front();
    }
    // A press refused with `text`, under the application title: txtSI and
    // the record stay as they were.
    void verifyRefused(const QString &text, const QString &si, const QStringList &record)
    {
        const SeenBox seen = press();
        QCOMPARE(seen.title, QStringLiteral("Tidewell"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QCOMPARE(m_f->text("txtSI"), si);
        QCOMPARE(fields(m_f->module->record), record);
    }

    std::unique_ptr<MainWindowFixture> m_f;
};

void TestChemistryTab::init()
{
    tw::test::openMainWindow(m_f);
}

void TestChemistryTab::cleanup()
{
    tw::test::closeMainWindow(m_f);
}

void TestChemistryTab::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");

    const struct {
        const char *name;
        QRect twips;
    } controls[] = {
        {"Label16", {360, 1140, 495, 375}},   {"Label10", {1080, 900, 255, 255}},
        {"Label9", {2520, 900, 255, 255}},    {"Label11", {4320, 900, 255, 255}},
        {"Label12", {1080, 1380, 495, 255}},  {"Label13", {4320, 1380, 495, 255}},
        {"Label21", {120, 2340, 975, 495}},   {"Label18", {1080, 2220, 255, 255}},
        {"Label17", {2160, 2220, 615, 255}},  {"Label20", {3120, 2220, 735, 255}},
        {"Label19", {4320, 2220, 495, 255}},  {"Label25", {120, 3060, 975, 495}},
        {"Label23", {1080, 2940, 255, 255}},  {"Label22", {2040, 2940, 615, 255}},
        {"Label29", {3000, 2940, 735, 255}},  {"Label24", {4320, 2940, 495, 255}},
        {"Label26", {120, 4500, 975, 495}},   {"Label33", {1440, 4260, 375, 255}},
        {"txtpH(2)", {1320, 4620, 615, 375}}, {"Label34", {2160, 4260, 495, 255}},
        {"txtTemp", {2160, 4620, 615, 375}},  {"Label36", {3000, 4080, 735, 495}},
        {"txtTotAlk", {3000, 4620, 615, 375}}, {"Label35", {3840, 4080, 735, 495}},
        {"txtCalHd", {3840, 4620, 615, 375}}, {"Label30", {4560, 4740, 375, 255}},
        {"Label37", {5160, 4260, 375, 255}},  {"txtSI", {4920, 4620, 855, 375}},
        {"Command3", {2760, 5100, 1095, 375}}, {"cmdAppender", {4200, 5100, 1215, 375}},
    };
    for (const auto &c : controls)
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.twips;
}

void TestChemistryTab::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);

    m_f->verifyPlaced(kChemistryTab, name, twips);
}

void TestChemistryTab::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("title");

    QTest::newRow("Label16") << "Label16" << "pH" << false << true;
    QTest::newRow("Label10") << "Label10" << "0" << true << false;
    QTest::newRow("Label9") << "Label9" << "7.0" << false << false;
    QTest::newRow("Label11") << "Label11" << "14" << true << false;
    QTest::newRow("Label12") << "Label12" << "Acidic" << false << false;
    QTest::newRow("Label13") << "Label13" << "Basic" << false << false;
    QTest::newRow("Label21") << "Label21" << "Alkalinity" << false << true;
    QTest::newRow("Label18") << "Label18" << "0" << true << false;
    QTest::newRow("Label17") << "Label17" << "80 ppm" << false << false;
    QTest::newRow("Label20") << "Label20" << "120 ppm" << false << false;
    QTest::newRow("Label19") << "Label19" << "200+" << true << false;
    QTest::newRow("Label25") << "Label25" << "Calcium hardness" << false << true;
    QTest::newRow("Label23") << "Label23" << "0" << true << false;
    QTest::newRow("Label22") << "Label22" << "200 ppm" << false << false;
    QTest::newRow("Label29") << "Label29" << "400 ppm" << false << false;
    QTest::newRow("Label24") << "Label24" << "600+" << true << false;
    QTest::newRow("Label26") << "Label26" << "Saturation Index (SI)" << false << true;
    QTest::newRow("Label33") << "Label33" << "pH" << false << false;
    QTest::newRow("Label34") << "Label34" << "Temp" << false << false;
    QTest::newRow("Label36") << "Label36" << "Total Alkalinity" << false << false;
    QTest::newRow("Label35") << "Label35" << "Calcium hardness" << false << false;
    QTest::newRow("Label30") << "Label30" << "=" << false << false;
    QTest::newRow("Label37") << "Label37" << "SI" << false << false;
}

void TestChemistryTab::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, centred);
    QFETCH(bool, title);
    m_f->verifyCaption(name, caption, centred,
                       title ? tw::ui::chartTitleFont() : QApplication::font());
}

void TestChemistryTab::artwork()
{
    m_f->showTab(kChemistryTab);
    auto *page = m_f->window->findChild<tw::ui::ChemistryTab *>();
    QVERIFY(page);
    const QImage shot = m_f->window->grab().toImage();
    const QPoint pageOrigin = page->mapTo(m_f->window.get(), QPoint(0, 0));
    auto pixel = [&](int xTwips, int yTwips) {
        const QPoint inPage = tw::ui::twipsPoint(xTwips, yTwips) - page->containerOffset();
        return shot.pixelColor(pageOrigin + inPage);
    };

    // The three bands, pure green inside their rectangles.
    const QRect bands[] = {{2280, 1140, 735, 255}, {2400, 2460, 1005, 255}, {2280, 3180, 1005, 255}};
    const auto drawn = page->bandRects();
    QCOMPARE(drawn.size(), std::size(bands));
    for (const char *name : {"Shape1", "Shape2", "Shape3"})
        QVERIFY2(drawn.count(QString::fromLatin1(name)), name);
    for (const QRect &b : bands) {
        QCOMPARE(pixel(b.left() + 30, b.top() + 30), QColor(0, 255, 0));
        QCOMPARE(pixel(b.right() - 30, b.bottom() - 30), QColor(0, 255, 0));
        QVERIFY(pixel(b.left() - 30, b.top() + 30) != QColor(0, 255, 0));
    }
    // The axes and the neutral mark, drawn in the text colour.
    const QColor ink = page->palette().color(QPalette::WindowText);
    QCOMPARE(pixel(1500, 1260), ink);
    QCOMPARE(pixel(2640, 1170), ink);
    QCOMPARE(pixel(4000, 2580), ink);
    QCOMPARE(pixel(4000, 3300), ink);
    QVERIFY(pixel(4000, 3345) != ink);

    if (const QByteArray dir = qgetenv("TIDEWELL_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("chemistry.png")));
}

void TestChemistryTab::boxes()
{
    m_f->showTab(kChemistryTab);
    for (const char *name : {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd", "txtSI"})
        QCOMPARE(m_f->box(name)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QVERIFY(m_f->box("txtSI")->isReadOnly());
    QVERIFY(!m_f->box("txtpH(2)")->isReadOnly());
    QCOMPARE(m_f->box("txtpH(2)")->accessibleName(), QStringLiteral("pH"));
    QCOMPARE(m_f->box("txtTotAlk")->accessibleName(), QStringLiteral("Total Alkalinity"));
    QCOMPARE(m_f->box("txtSI")->accessibleName(), QStringLiteral("SI"));

    // Element 0 of the pH boxes exists and is never shown.
    QLineEdit *unused = m_f->box("txtpH(0)");
    QVERIFY(!unused->isVisible());
    QVERIFY(!unused->geometry().intersects(m_f->window->tabs()->widget(kChemistryTab)->rect()));
    QCOMPARE(unused->focusPolicy(), Qt::NoFocus);
}

void TestChemistryTab::tabOrder()
{
    m_f->showTab(kChemistryTab);
    const QStringList order{"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd",
                            "Command3", "cmdAppender", "txtSI"};
    QCOMPARE(m_f->tabWalk(order), order);
}

void TestChemistryTab::verdict_data()
{
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("alkalinity");
    QTest::addColumn<QString>("calcium");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");

    // The verdict is taken from the two decimals on screen.
    QTest::newRow("0.5000000000000018 shown 0.50")
        << "7.5" << "80" << "110" << "350" << "0.50" << "SI is ok" << kOkHeader;
    QTest::newRow("-0.504 shown -0.50")
        << "7.196" << "30" << "110" << "350" << "-0.50" << "SI is ok" << kOkHeader;
    QTest::newRow("-0.504999999999999 shown -0.50")
        << "7.195" << "30" << "110" << "350" << "-0.50" << "SI is ok" << kOkHeader;
    QTest::newRow("0.504 shown 0.50")
        << "7.504" << "80" << "110" << "350" << "0.50" << "SI is ok" << kOkHeader;
    QTest::newRow("-0.51") << "7.19" << "30" << "110" << "350" << "-0.51" << "SI too low!"
                           << kLowHeader;
    QTest::newRow("0.51") << "7.51" << "80" << "110" << "350" << "0.51" << "SI too high!"
                          << kHighHeader;
    QTest::newRow("0.505 shown 0.51")
        << "7.505" << "80" << "110" << "350" << "0.51" << "SI too high!" << kHighHeader;
    QTest::newRow("-1.00") << "7.0" << "60" << "60" << "150" << "-1.00" << "SI too low!"
                           << kLowHeader;
    QTest::newRow("1.50") << "8.0" << "90" << "150" << "500" << "1.50" << "SI too high!"
                          << kHighHeader;
    QTest::newRow("zero readings") << "0" << "0" << "0" << "0" << "-11.10" << "SI too low!"
                                   << kLowHeader;
    QTest::newRow("pH 14, the top of the scale")
        << "14" << "80" << "110" << "350" << "7.00" << "SI too high!" << kHighHeader;
    // A comma groups digits: 1,000 is a thousand, 8,0 is eighty.
    QTest::newRow("calcium 1,000 and Temp 8,0")
        << "7.5" << "8,0" << "110" << "1,000" << "0.90" << "SI too high!" << kHighHeader;
}

void TestChemistryTab::verdict()
{
    QFETCH(QString, ph);
    QFETCH(QString, temp);
    QFETCH(QString, alkalinity);
    QFETCH(QString, calcium);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    QFETCH(QString, header);

    m_f->setVolume("20,000");
    enter(ph, temp, alkalinity, calcium);
    const SeenBox seen = press();

    QCOMPARE(m_f->text("txtSI"), shown);
    const tw::PoolRecord &r = m_f->module->record;
    QCOMPARE(advice(r.SiText), shown);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, header + kPair + advice(r.PhAdvice) + kPair + advice(r.CalciumAdvice)
                 + kPair + advice(r.AlkalinityAdvice));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QVERIFY(seen.applicationModal);
    // The readings went into the record as typed.
    QCOMPARE(advice(r.PhText), ph);
    QCOMPARE(advice(r.TempText), temp);
    QCOMPARE(advice(r.AlkalinityText), alkalinity);
    QCOMPARE(advice(r.CalciumText), calcium);
}

void TestChemistryTab::wholeMessage()
{
    m_f->setVolume("20,000");
    enter("7.0", "60", "60", "150");
    const SeenBox seen = press();
    QCOMPARE(seen.text,
             kLowHeader + kPair
                 + "Your pH is too low!  You'll need to add 6.00lb of sodium bicarbonate to raise "
                   "your pH by 0.5"
                 + kPhClosing + kPair
                 + "Calcium hardness is too low!  You'll need to add 20.0289718563516 oz of "
                   "calcium chloride to raise your calcium hardness by 50 ppm."
                 + kPair
                 + "Total alkalinity is too low!  You'll need to add 7.48 oz of sodium "
                   "bicarbonate to raise your total alkalinity by 20 ppm.");

    // A too-high pH at 20,000 gallons asks for ounces, not thousands of them.
    enter("8.5", "60", "60", "150");
    QVERIFY(press().text.contains(
        "Your pH is too high!  You'll need to add 6.00 oz of sodium bisulfate to lower your pH "
        "by 1.  Do this"));
    // And 7.2 is a too-low reading with its own advice.
    enter("7.2", "60", "60", "150");
    QVERIFY(press().text.startsWith(kLowHeader + kPair
                                    + "Your pH is too low!  You'll need to add 1.20lb of sodium "
                                      "bicarbonate to raise your pH by 0.3."));
}

void TestChemistryTab::typicalRunFromCapacity()
{
    QCOMPARE(calculateVolume(*m_f, {"3", "8", "30", "15"}), QStringLiteral("20,250"));

    enter("7.5", "80", "110", "350");
    const SeenBox seen = press();
    QCOMPARE(m_f->text("txtSI"), QStringLiteral("0.50"));
    QCOMPARE(QString::fromStdString(m_f->module->record.VolumeKl.toText()),
             QStringLiteral("76.654593"));
    QCOMPARE(seen.title, QStringLiteral("SI is ok"));
    QCOMPARE(seen.text, kOkHeader + kPair + "pH is ok." + kPair + "Calcium hardness is ok."
                            + kPair + "Total alkalinity is ok.");
}

void TestChemistryTab::missingField_data()
{
    QTest::addColumn<QString>("box");
    for (const char *name : {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestChemistryTab::missingField()
{
    QFETCH(QString, box);

    m_f->setVolume("20,000");
    enter("7.5", "80", "110", "350");
    press();
    const QStringList before = fields(m_f->module->record);

    // Another volume in the meantime, and one box left empty.
    m_f->setVolume("10,000");
    m_f->box(box)->clear();
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Error!"));
    QCOMPARE(seen.text, QString::fromLatin1(tw::kMissingFieldsText));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(m_f->text("txtSI"), QStringLiteral("0.50"));
    QCOMPARE(fields(m_f->module->record), before);
    // Only the volume was brought up to date.
    QCOMPARE(QString::fromStdString(m_f->module->record.VolumeKl.toText()),
             QStringLiteral("37.85412"));
}

void TestChemistryTab::noVolume()
{
    tw::PoolRecord &r = m_f->module->record;
    r.CalciumText = tw::LooseValue::text("123");
    r.PhText = tw::LooseValue::text("7.1");
    const QStringList before = fields(r);

    enter("7.5", "80", "110", "350");
    SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.text, QStringLiteral("You need to calculate pool volume first!"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(m_f->text("txtSI"), QString());
    QCOMPARE(fields(r), before);

    // A volume of zero is no volume; the volume test comes before the readings are read.
    m_f->setVolume("0,000");
    enter("7.4 ppm", "80", "110", "350");
    QCOMPARE(press().text, QStringLiteral("You need to calculate pool volume first!"));
    // An empty box comes before the volume test.
    m_f->box("txtTemp")->clear();
    QCOMPARE(press().title, QStringLiteral("Error!"));
    QCOMPARE(fields(r), before);
}

void TestChemistryTab::refusedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("gallons");
    QTest::addColumn<QStringList>("typed");   // pH, Temp, Total Alkalinity, Calcium hardness
    QTest::addColumn<QString>("text");

    const QString largest = QStringLiteral("1.7976931348623157e308");
    const QString lowest = QStringLiteral("-1.7976931348623157e308");
    const QStringList good{"7.0", "60", "60", "150"};
    auto withPh = [&](const QString &ph) { return QStringList{ph, "60", "60", "150"}; };

    QTest::newRow("pH with its unit") << "20,000" << withPh("7.4 ppm")
                                      << notANumberText("pH", "7.4 ppm");
    QTest::newRow("pH a single blank") << "20,000" << withPh(" ") << notANumberText("pH", " ");
    QTest::newRow("Temp a word") << "20,000" << QStringList{"7.0", "warm", "60", "150"}
                                 << notANumberText("Temp", "warm");
    QTest::newRow("alkalinity a lone sign") << "20,000" << QStringList{"7.0", "60", "+", "150"}
                                            << notANumberText("Total Alkalinity", "+");
    QTest::newRow("calcium beyond a double") << "20,000" << QStringList{"7.0", "60", "60", "1e999"}
                                             << notANumberText("Calcium hardness", "1e999");
    QTest::newRow("volume below zero") << "-20,250" << good << volumeBelowZeroText("-20,250");
    QTest::newRow("one gallon below zero") << "-0,001" << good << volumeBelowZeroText("-0,001");
    QTest::newRow("volume below zero before a pH out of range")
        << "-20,250" << withPh("74") << volumeBelowZeroText("-20,250");
    QTest::newRow("pH 74") << "20,000" << withPh("74") << phOutOfRangeText("74");
    QTest::newRow("pH 7,4 reads as 74") << "20,000" << withPh("7,4")
                                        << phCommaText("7,4", "74", "7.4");
    QTest::newRow("calcium 1.000,5") << "20,000" << QStringList{"7.0", "60", "60", "1.000,5"}
                                     << commaNotANumberText("Calcium hardness", "1.000,5", "1000.5");
    QTest::newRow("pH just below 0") << "20,000" << withPh("-0.1") << phOutOfRangeText("-0.1");
    QTest::newRow("pH just above 14") << "20,000" << withPh("14.1") << phOutOfRangeText("14.1");
    // Its SI would be 312 digits that read back as nothing, and so "ok".
    QTest::newRow("pH the largest double")
        << "20,000" << withPh(largest) << phOutOfRangeText(largest);
    QTest::newRow("calcium fall that would not read back")
        << "0,001" << QStringList{"7.0", "60", "60", largest}
        << outOfRangeText("Calcium hardness", largest);
    QTest::newRow("alkalinity rise that would not read back")
        << "0,001" << QStringList{"7.0", "60", lowest, "150"}
        << outOfRangeText("Total Alkalinity", lowest);
}

void TestChemistryTab::refusedBeforeAnythingChanges()
{
    QFETCH(QString, gallons);
    QFETCH(QStringList, typed);
    QFETCH(QString, text);

    m_f->setVolume("20,000");
    enter("7.5", "80", "110", "350");
    press();
    const QStringList before = fields(m_f->module->record);

    // Good readings beside the bad one: none of them may reach the record.
    m_f->setVolume(gallons.toLatin1().constData());
    enter(typed[0], typed[1], typed[2], typed[3]);
    verifyRefused(text, QStringLiteral("0.50"), before);
    const QStringList boxes{m_f->text("txtpH(2)"), m_f->text("txtTemp"), m_f->text("txtTotAlk"),
                            m_f->text("txtCalHd")};
    QCOMPARE(boxes, typed);
}

void TestChemistryTab::negativeVolumeFromCapacity_data()
{
    addVolumeRefusalRows();
}

void TestChemistryTab::negativeVolumeFromCapacity()
{
    QFETCH(QStringList, dimensions);
    QFETCH(QString, shown);
    QFETCH(QString, text);

    m_f->setVolume("20,000");
    enter("7.0", "60", "60", "150");
    press();
    const QStringList before = fields(m_f->module->record);

    // The Capacity tab still shows what the dimensions give.
    QCOMPARE(calculateVolume(*m_f, dimensions), shown);

    enter("7.0", "60", "60", "150");
    verifyRefused(text, QStringLiteral("-1.00"), before);
}

void TestChemistryTab::appendCarriesTheTypedTexts()
{
    auto *tab = m_f->window->findChild<tw::ui::ChemistryTab *>();
    QSignalSpy spy(tab, &tw::ui::ChemistryTab::appendRequested);
    enter(" 7.4 ", "80", "", "350 ppm");
    m_f->click("cmdAppender");
    QCOMPARE(spy.count(), 1);
    const auto readings = spy.at(0).at(0).value<tw::ChemistryInputs>();
    QCOMPARE(readings, (tw::ChemistryInputs{" 7.4 ", "80", "350 ppm", ""}));
    // Appending rates nothing.
    QCOMPARE(m_f->text("txtSI"), QString());
    QVERIFY(m_f->module->record.PhText.isEmpty());
}

void TestChemistryTab::markupIsShownAsTyped_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Calculate SI") << "Command3";
    QTest::newRow("Append to Log") << "cmdAppender";
}

// A box quoting a reading shows it letter for letter: no bold, no live
// link, no picture loaded from disk.
void TestChemistryTab::markupIsShownAsTyped()
{
    QFETCH(QString, button);
    const QString hostile =
        QStringLiteral("<b>7</b><a href='https://evil.example/'>click me</a><img src='pic.png'>");
    m_f->setVolume("20,000");
    enter(hostile, "80", "110", "350");
    const auto seen = m_f->click(button);
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY2(seen[0].text.contains(QStringLiteral("\"") + hostile + QStringLiteral("\"")),
             qPrintable(seen[0].text));
    QCOMPARE(seen[0].format, Qt::PlainText);
}

TIDEWELL_GUI_TEST_MAIN(TestChemistryTab)
#include "tst_chemistrytab.moc"
