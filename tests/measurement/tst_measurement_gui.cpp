// The Capacity and Resurfacing tabs driven through the real main window:
// typing, clicking, reading the boxes and the message boxes.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/shared/AppStyle.h"
#include "ui/shared/Twips.h"
#include "ui/main/frmMain.h"

#include "core/Capacity.h"
#include "core/Module1.h"
#include "core/Resurfacing.h"

#include <QAccessible>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using tw::ui::twipsPoint;
using tw::ui::twipsSize;

// Opens a fresh main window for each test and data row, types into the boxes, clicks the two
// buttons and compares what the window then shows. Command1 on tab 0 reads depths and sides,
// copies the sides to tab 2 and, when the figures are accepted, stores them in the module's
// record. Command2 on tab 2 works from that record and not from the boxes beside it, so a test
// that expects figures there has to run a volume first. Other tests check only places, captions,
// fonts, spoken names, tab order and pictures.
class TestMeasurementGui : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void captions_data();
    void captions();
    void resultBoxes_data();
    void resultBoxes();
    void accessibleNames_data();
    void accessibleNames();
    void tabOrder_data();
    void tabOrder();
    void artwork();

    void calculate_data();
    void calculate();
    void typicalRun();
    void missingFields();
    void refusedFigures_data();
    void refusedFigures();
    void surfaceAreaBeyondRange();
    void resurfacingIgnoresItsOwnBoxes();

private:
    // Types the four figures, clicks Command1 and keeps the message boxes that came up, replacing
    // those of the previous call. The tab is selected first because a caller may have left the
    // window on tab 2. Some tests call this twice in one window and count on typing to replace a
    // box's content: missingFields leaves out the length after an earlier 30.
    void calculateVolume(const QString &shallow, const QString &deep, const QString &length,
                         const QString &width)
    {
        m_f->showTab(0);
        m_f->type("txtShallow(1)", shallow);
        m_f->type("txtDeep(0)", deep);
        m_f->type("txtLen(0)", length);
        m_f->type("txtWid(2)", width);
        m_lastBoxes = m_f->click("Command1");
    }

    // Opened in init and closed in cleanup. Tests such as typicalRun count on starting with empty
    // boxes and a record without dimensions.
    std::unique_ptr<MainWindowFixture> m_f;
    // Holds the boxes of the latest Command1 click only; a click on Command2 hands its boxes
    // straight to the test.
    std::vector<tw::test::SeenBox> m_lastBoxes;
};

// Qt Test runs this before each data row as well as before each plain test. The test object itself
// lives through the whole run, so the list is cleared to keep a box seen in one row from being
// counted in the next.
void TestMeasurementGui::init()
{
    tw::test::openMainWindow(m_f);
    m_lastBoxes.clear();
}

// Runs after a failed check too, so a row that stops halfway still has its window closed before
// the next one opens.
void TestMeasurementGui::cleanup()
{
    tw::test::closeMainWindow(m_f);
}

// Each rectangle is left, top, width and height in twips, 1440 to the inch, so a width of 615 is
// 41 pixels at 96 pixels per inch. The index in a name does not follow the tab: txtWid(2) is on
// tab 0 and txtWid(0) on tab 2, while txtLen(0) and txtLen(1) are on tabs 0 and 2.
void TestMeasurementGui::controlsAtTheirPlaces_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");

    QTest::newRow("Label31") << 0 << "Label31" << QRect(1050, 1020, 4335, 735);
    QTest::newRow("Label5") << 0 << "Label5" << QRect(923, 2460, 1095, 255);
    QTest::newRow("txtShallow(1)") << 0 << "txtShallow(1)" << QRect(2123, 2460, 615, 375);
    QTest::newRow("Label4") << 0 << "Label4" << QRect(3563, 2460, 1215, 255);
    QTest::newRow("txtDeep(0)") << 0 << "txtDeep(0)" << QRect(4883, 2460, 615, 375);
    QTest::newRow("Label1") << 0 << "Label1" << QRect(1043, 2940, 855, 375);
    QTest::newRow("txtLen(0)") << 0 << "txtLen(0)" << QRect(2123, 2940, 615, 375);
    QTest::newRow("Label2") << 0 << "Label2" << QRect(3923, 2940, 855, 375);
    QTest::newRow("txtWid(2)") << 0 << "txtWid(2)" << QRect(4883, 2940, 615, 375);
    QTest::newRow("Command1") << 0 << "Command1" << QRect(2303, 3540, 1815, 495);
    QTest::newRow("Label3") << 0 << "Label3" << QRect(2423, 4140, 1455, 615);
    QTest::newRow("txtResult") << 0 << "txtResult" << QRect(2423, 4860, 1575, 495);

    QTest::newRow("Label32") << 2 << "Label32" << QRect(720, 900, 4695, 1335);
    QTest::newRow("Label7") << 2 << "Label7" << QRect(720, 2340, 855, 375);
    QTest::newRow("txtLen(1)") << 2 << "txtLen(1)" << QRect(1800, 2340, 615, 375);
    QTest::newRow("Label6") << 2 << "Label6" << QRect(2640, 2340, 855, 375);
    QTest::newRow("txtWid(0)") << 2 << "txtWid(0)" << QRect(3600, 2340, 615, 375);
    QTest::newRow("Command2") << 2 << "Command2" << QRect(4440, 2340, 1335, 375);
    QTest::newRow("Label8") << 2 << "Label8" << QRect(1200, 3180, 1455, 615);
    QTest::newRow("txtRes") << 2 << "txtRes" << QRect(2760, 3180, 1575, 495);
    QTest::newRow("Label14") << 2 << "Label14" << QRect(4320, 3360, 1455, 255);
    QTest::newRow("Label39") << 2 << "Label39" << QRect(1170, 4260, 1455, 375);
    QTest::newRow("txtSurfaceArea") << 2 << "txtSurfaceArea" << QRect(2730, 4140, 1575, 495);
}

void TestMeasurementGui::controlsAtTheirPlaces()
{
    QFETCH(int, tab);
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    // These tabs fit no caption wider: every control stands as drawn.
    m_f->verifyPlaced(tab, name, twips, MainWindowFixture::Labels::AsDrawn);
}

// Adjacent literals join with nothing between them, so each piece of a long caption must end in
// its own space, and sentences are set two spaces apart.
void TestMeasurementGui::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("centred");

    QTest::newRow("Label31")
        << "Label31"
        << "Use this tab to figure out how much water (in gallons) your pool has.  This is useful "
           "in determining what chemicals to buy, or what equipment is right for your pool."
        << false;
    QTest::newRow("Label5") << "Label5" << "Shallow depth" << false;
    QTest::newRow("Label4") << "Label4" << "Deep end depth" << false;
    QTest::newRow("Label1") << "Label1" << "Length (ft)" << false;
    QTest::newRow("Label2") << "Label2" << "Width (ft)" << false;
    QTest::newRow("Label3") << "Label3" << "Approx. pool volume (in gals)" << true;
    QTest::newRow("Label32")
        << "Label32"
        << "Use this tab if you plan to paint the surface of your pool, or do any replastering or "
           "resurfacing of your pool.  This is helpful in preparation and gathering materials, so "
           "you know how much of your materials to purchase in advance.  These values are "
           "approximate, but tend to be liberal to ensure you're not caught short on supplies."
        << false;
    QTest::newRow("Label7") << "Label7" << "Length (ft)" << false;
    QTest::newRow("Label6") << "Label6" << "Width (ft)" << false;
    QTest::newRow("Label8") << "Label8" << "Approx. # of gallons of paint needed" << true;
    QTest::newRow("Label14") << "Label14" << "for 2 good coats" << true;
    QTest::newRow("Label39") << "Label39" << "Surface area (sq ft)" << true;
}

void TestMeasurementGui::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, centred);
    m_f->verifyCaption(name, caption, centred);
    // The button texts do not depend on the row; they are checked again with each one.
    QCOMPARE(m_f->button("Command1")->text(), QStringLiteral("Calculate volume"));
    QCOMPARE(m_f->button("Command2")->text(), QStringLiteral("Calculate"));
}

// The locked boxes are the three that show results. txtLen(1) and txtWid(0) stay editable although
// Command1 fills them; resurfacingIgnoresItsOwnBoxes covers what editing them does to the figures.
void TestMeasurementGui::resultBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("locked");

    QTest::newRow("txtShallow(1)") << "txtShallow(1)" << false;
    QTest::newRow("txtDeep(0)") << "txtDeep(0)" << false;
    QTest::newRow("txtLen(0)") << "txtLen(0)" << false;
    QTest::newRow("txtWid(2)") << "txtWid(2)" << false;
    QTest::newRow("txtResult") << "txtResult" << true;
    QTest::newRow("txtLen(1)") << "txtLen(1)" << false;
    QTest::newRow("txtWid(0)") << "txtWid(0)" << false;
    QTest::newRow("txtRes") << "txtRes" << true;
    QTest::newRow("txtSurfaceArea") << "txtSurfaceArea" << true;
}

void TestMeasurementGui::resultBoxes()
{
    QFETCH(QString, name);
    QFETCH(bool, locked);

    QLineEdit *b = m_f->box(name);
    QVERIFY(b->text().isEmpty());
    // The mask drops the vertical part of the alignment, which would otherwise make the comparison
    // fail.
    QCOMPARE(b->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(b->isReadOnly(), locked);
    // Key events are used because setText would change a read-only box as well. A locked box must
    // ignore both keys.
    QTest::keyClicks(b, QStringLiteral("12"));
    QCOMPARE(b->text(), locked ? QString() : QStringLiteral("12"));
    // Result boxes have a font of their own, while input boxes follow the application font, so
    // changing the application's size moves the expected size of the input boxes alone.
    if (locked) {
        QCOMPARE(b->font().family(), QStringLiteral("Arial"));
        QCOMPARE(b->font().pointSizeF(), 15.75);
        QVERIFY(!b->font().bold());
        QVERIFY(!b->font().italic());
        // Drawn in Arial's metric twin, not some other fallback.
        const QString drawn = QFontInfo(b->font()).family();
        // The font's own family is just the name asked for. QFontInfo gives the family actually
        // matched, and the message prints it when the check fails.
        QVERIFY2(drawn == QLatin1String("Arial") || drawn == QLatin1String("Liberation Sans"),
                 qPrintable(drawn));
    } else {
        QCOMPARE(b->font().pointSizeF(), QApplication::font().pointSizeF());
    }
}

// A text box has no caption, so it is expected to speak the text of its label. The buttons speak
// their own text and name no label, which makes accessibleNames skip the buddy check for them.
void TestMeasurementGui::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("spoken");

    QTest::newRow("txtShallow(1)") << "txtShallow(1)" << "Label5" << "Shallow depth";
    QTest::newRow("txtDeep(0)") << "txtDeep(0)" << "Label4" << "Deep end depth";
    QTest::newRow("txtLen(0)") << "txtLen(0)" << "Label1" << "Length (ft)";
    QTest::newRow("txtWid(2)") << "txtWid(2)" << "Label2" << "Width (ft)";
    QTest::newRow("txtResult") << "txtResult" << "Label3" << "Approx. pool volume (in gals)";
    QTest::newRow("txtLen(1)") << "txtLen(1)" << "Label7" << "Length (ft)";
    QTest::newRow("txtWid(0)") << "txtWid(0)" << "Label6" << "Width (ft)";
    QTest::newRow("txtRes") << "txtRes" << "Label8" << "Approx. # of gallons of paint needed";
    QTest::newRow("txtSurfaceArea") << "txtSurfaceArea" << "Label39" << "Surface area (sq ft)";
    QTest::newRow("Command1") << "Command1" << "" << "Calculate volume";
    QTest::newRow("Command2") << "Command2" << "" << "Calculate";
}

void TestMeasurementGui::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, label);
    QFETCH(QString, spoken);

    QCOMPARE(m_f->spoken(control, QAccessible::Name), spoken);
    // A correct name alone does not prove the link, as it could be set directly on the box. The
    // label's buddy has to be this very widget.
    if (!label.isEmpty())
        QCOMPARE(m_f->window->findChild<QLabel *>(label)->buddy(), m_f->window->findChild<QWidget *>(control));
}

// The read-only result boxes belong to the order, so the keyboard reaches them too.
void TestMeasurementGui::tabOrder_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("Capacity") << 0
                              << QStringList{"txtShallow(1)", "txtDeep(0)", "txtLen(0)",
                                             "txtWid(2)", "Command1", "txtResult"};
    QTest::newRow("Resurfacing") << 2
                                 << QStringList{"txtLen(1)", "txtWid(0)", "Command2", "txtRes",
                                                "txtSurfaceArea"};
}

void TestMeasurementGui::tabOrder()
{
    QFETCH(int, tab);
    QFETCH(QStringList, order);
    m_f->showTab(tab);
    QCOMPARE(m_f->tabWalk(order), order);
}

void TestMeasurementGui::artwork()
{
    // 24-bit colour, no alpha, at the fixed sizes.
    const QImage icon(QStringLiteral(":/tidewell/icon.png"));
    // An image that fails to load has size 0 x 0, so the size check also catches a missing
    // resource.
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(!icon.hasAlphaChannel());
    QVERIFY(!icon.isGrayscale());
    const QImage picture(QStringLiteral(":/tidewell/pool.jpg"));
    QCOMPARE(picture.size(), QSize(127, 79));
    QVERIFY(!picture.isGrayscale());

    // The title page shows the picture at its natural size.
    m_f->showTab(4);
    auto *image = m_f->window->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(image);
    QCOMPARE(image->pixmap().size(), QSize(127, 79));
    // Without scaling, and with a label of the picture's own size, the picture is neither
    // stretched nor cropped.
    QVERIFY(!image->hasScaledContents());
    QCOMPARE(image->size(), QSize(127, 79));
}

// The volume is length x width x average depth x 7.5, or x 5.9 for Round/Oval, with the average
// first rounded to a whole number, halves to even. Depths 3 and 8 average 5.5, which becomes 6:
// 450 x 6 x 7.5 = 20,250. Depths 3 and 6 average 4.5, which becomes 4: 13,500. The area is length
// x width x 1.6 and the paint is area / 125, rounded the same way: 720 / 125 = 5.76, so 6.
void TestMeasurementGui::calculate_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("shallow");
    QTest::addColumn<QString>("deep");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("lengthBox");
    QTest::addColumn<QString>("widthBox");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("paint");

    QTest::newRow("30x15, 3 to 8") << "" << "3" << "8" << "30" << "15" << "20,250" << "30"
                                   << "15" << "720" << "6";
    QTest::newRow("30x15, 3 to 6") << "" << "3" << "6" << "30" << "15" << "13,500" << "30"
                                   << "15" << "720" << "6";
    // The first pool with only the shape changed: 450 x 6 x 5.9 = 15,930. Area and paint do not
    // depend on the shape.
    QTest::newRow("Round/Oval") << "Round/Oval" << "3" << "8" << "30" << "15" << "15,930" << "30"
                                << "15" << "720" << "6";
    // 3 x 1 x 1 x 7.5 = 22.5 is shown as 0,023. The volume is padded to four digits, and here the
    // half goes up, not to the even 22.
    QTest::newRow("3x1") << "" << "1" << "1" << "3" << "1" << "0,023" << "3" << "1" << "4.8"
                         << "0";
    // The average 0.4 rounds to 0, which gives a zero volume and no message. The sides are still
    // stored, so the area is 32 x 16 x 1.6 = 819.2.
    QTest::newRow("depths 0.4") << "" << "0.4" << "0.4" << "32" << "16" << "0,000" << "32"
                                << "16" << "819.2" << "7";
    // Reading stops where the number ends: 30 ft is 30, and 1,500 is 1 because a typed comma does
    // not group digits. The volume is 30 x 1 x 6 x 7.5 = 1,350.
    QTest::newRow("30 ft, 1,500") << "" << "3" << "8" << "30 ft" << "1,500" << "1,350" << "30"
                                  << "1" << "48" << "0";
    // A space counts as filled in and reads as 0, so the average is 4 and the volume 5859.375. The
    // paint, 312.5 / 125 = 2.5, goes to the even 2.
    QTest::newRow("blank shallow") << "" << " " << "8" << "25" << "7.8125" << "5,859" << "25"
                                   << "7.8125" << "312.5" << "2";
    QTest::newRow("10.3 x 7") << "" << "1" << "1" << "10.3" << "7" << "0,541" << "10.3" << "7"
                              << "115.36" << "1";
}

void TestMeasurementGui::calculate()
{
    QFETCH(QString, shape);
    QFETCH(QString, shallow);
    QFETCH(QString, deep);
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, volume);
    QFETCH(QString, lengthBox);
    QFETCH(QString, widthBox);
    QFETCH(QString, area);
    QFETCH(QString, paint);

    // The shape must be in the record before the click, since it picks the factor for the volume.
    // Rows without a shape leave the record as it was opened.
    if (!shape.isEmpty())
        m_f->module->record.PoolShape = tw::LooseValue::text(shape.toStdString());
    calculateVolume(shallow, deep, length, width);
    QVERIFY(m_lastBoxes.empty());
    QCOMPARE(m_f->text("txtResult"), volume);
    QCOMPARE(QString::fromStdString(m_f->module->record.VolumeText.toText()), volume);
    // The copied sides are the numbers as read, not the text as typed, and they are there before
    // Command2 is clicked.
    QCOMPARE(m_f->text("txtLen(1)"), lengthBox);
    QCOMPARE(m_f->text("txtWid(0)"), widthBox);

    m_f->showTab(2);
    QVERIFY(m_f->click("Command2").empty());
    QCOMPARE(m_f->text("txtSurfaceArea"), area);
    QCOMPARE(m_f->text("txtRes"), paint);
}

void TestMeasurementGui::typicalRun()
{
    // Before any volume the figures are 0.
    m_f->showTab(2);
    QVERIFY(m_f->click("Command2").empty());
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("0"));
    QCOMPARE(m_f->text("txtRes"), QStringLiteral("0"));

    calculateVolume("3", "8", "30", "15");
    QCOMPARE(m_f->text("txtResult"), QStringLiteral("20,250"));
    // Pictures of the two tabs are saved only when this variable is set; a save that fails then
    // fails the test.
    const QString dir = qEnvironmentVariable("TIDEWELL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(m_f->window->grab().save(QDir(dir).filePath(QStringLiteral("capacity.png"))));

    m_f->showTab(2);
    QVERIFY(m_f->click("Command2").empty());
    QCOMPARE(m_f->text("txtLen(1)"), QStringLiteral("30"));
    QCOMPARE(m_f->text("txtWid(0)"), QStringLiteral("15"));
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));
    QCOMPARE(m_f->text("txtRes"), QStringLiteral("6"));
    if (!dir.isEmpty())
        QVERIFY(m_f->window->grab().save(QDir(dir).filePath(QStringLiteral("resurfacing.png"))));
}

void TestMeasurementGui::missingFields()
{
    // An accepted calculation comes first, so that the refused one has a result and a record it
    // could wrongly overwrite.
    calculateVolume("3", "8", "30", "15");
    QCOMPARE(m_f->text("txtResult"), QStringLiteral("20,250"));

    calculateVolume("3", "8", "", "40");
    QCOMPARE(m_lastBoxes.size(), size_t(1));
    // This refers into m_lastBoxes and holds only until the next calculateVolume call replaces the
    // list.
    const tw::test::SeenBox &seen = m_lastBoxes.front();
    QCOMPARE(seen.title, QStringLiteral("Error!"));
    QCOMPARE(seen.text,
             QStringLiteral("Please ensure you fill in all fields before clicking on 'Calculate'."));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(seen.applicationModal);

    // The copy ran first; the result and the record did not change.
    QCOMPARE(m_f->text("txtLen(1)"), QStringLiteral("0"));
    QCOMPARE(m_f->text("txtWid(0)"), QStringLiteral("40"));
    QCOMPARE(m_f->text("txtResult"), QStringLiteral("20,250"));
    m_f->showTab(2);
    QVERIFY(m_f->click("Command2").empty());
    // 720 is 30 x 15 x 1.6 from the record; the 0 and 40 now in the boxes would give 0.
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));
}

void TestMeasurementGui::refusedFigures_data()
{
    QTest::addColumn<QString>("shallow");
    QTest::addColumn<QString>("deep");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lengthBox");
    QTest::addColumn<QString>("widthBox");

    const QString depth = QString::fromUtf8(tw::kDepthOutOfRangeText);
    const QString volume = QString::fromUtf8(tw::kVolumeOutOfRangeText);
    // An average of 32768 is one more than a signed 16-bit whole number can hold.
    QTest::newRow("average 32768") << "32768" << "32768" << "30" << "15" << depth << "30" << "15";
    QTest::newRow("depth 1e400") << "1" << "1e400" << "30" << "15" << depth << "30" << "15";
    // Each side fits a double, but their product, 1e400, does not.
    QTest::newRow("volume 1e400") << "1" << "1" << "1e200" << "1e200" << volume << "1E+200"
                                  << "1E+200";
    // Sides too large for a double are held at the largest one, with their sign, and the copies
    // show it to 15 digits. A zero depth does not rescue them, because the product of the sides is
    // itself out of range.
    QTest::newRow("saturated sides") << "0" << "0" << "1e400" << "-1e400" << volume
                                     << "1.79769313486232E+308" << "-1.79769313486232E+308";
}

void TestMeasurementGui::refusedFigures()
{
    QFETCH(QString, shallow);
    QFETCH(QString, deep);
    QFETCH(QString, length);
    QFETCH(QString, width);
    QFETCH(QString, message);
    QFETCH(QString, lengthBox);
    QFETCH(QString, widthBox);

    calculateVolume("3", "8", "30", "15");
    calculateVolume(shallow, deep, length, width);

    // Only the second call's boxes are counted. That the first call was accepted shows in the
    // 20,250 below.
    QCOMPARE(m_lastBoxes.size(), size_t(1));
    const tw::test::SeenBox &seen = m_lastBoxes.front();
    QCOMPARE(seen.title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(seen.applicationModal);

    QCOMPARE(m_f->text("txtResult"), QStringLiteral("20,250"));
    QCOMPARE(m_f->text("txtLen(1)"), lengthBox);
    QCOMPARE(m_f->text("txtWid(0)"), widthBox);
    // The record still holds 30 x 15.
    m_f->showTab(2);
    QVERIFY(m_f->click("Command2").empty());
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));
    QCOMPARE(m_f->text("txtRes"), QStringLiteral("6"));
}

void TestMeasurementGui::surfaceAreaBeyondRange()
{
    // Fills the result boxes with 720 and 6, which the later refusal must leave alone.
    calculateVolume("3", "8", "30", "15");
    m_f->showTab(2);
    m_f->click("Command2");
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));

    // A zero depth lets these through the volume; their area is beyond a double.
    calculateVolume("0", "0", "1e154", "1.5e154");
    // The product of the sides is 1.5e308, still below the largest double of about 1.8e308. Times
    // 1.6 it would be 2.4e308, so only Command2 refuses it.
    QVERIFY(m_lastBoxes.empty());
    QCOMPARE(m_f->text("txtResult"), QStringLiteral("0,000"));
    m_f->showTab(2);
    const auto seen = m_f->click("Command2");
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen.front().title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.front().text, QString::fromUtf8(tw::kSurfaceOutOfRangeText));
    QCOMPARE(seen.front().icon, QMessageBox::NoIcon);
    QCOMPARE(seen.front().buttons, QStringList{QStringLiteral("OK")});
    // The record now holds the new sides, yet both boxes keep the earlier figures: neither is
    // cleared or updated alone.
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));
    QCOMPARE(m_f->text("txtRes"), QStringLiteral("6"));
}

void TestMeasurementGui::resurfacingIgnoresItsOwnBoxes()
{
    calculateVolume("3", "8", "30", "15");
    m_f->showTab(2);
    // If these boxes were read, 100 x 50 would give an area of 8000 and 64 gallons of paint.
    m_f->type("txtLen(1)", QStringLiteral("100"));
    m_f->type("txtWid(0)", QStringLiteral("50"));
    QVERIFY(m_f->click("Command2").empty());
    QCOMPARE(m_f->text("txtSurfaceArea"), QStringLiteral("720"));
    QCOMPARE(m_f->text("txtRes"), QStringLiteral("6"));
    // The user's edits stay in the boxes.
    QCOMPARE(m_f->text("txtLen(1)"), QStringLiteral("100"));
}

TIDEWELL_GUI_TEST_MAIN(TestMeasurementGui)
#include "tst_measurement_gui.moc"
