// The Stabilizer tab through the real main window: its gauge and boxes,
// and "Calculate" from typing to the message box.
#include "CapacityPress.h"
#include "common/MainWindowFixture.h"
#include "RecordFields.h"
#include "common/TestMain.h"

#include "ui/main/StabilizerTab.h"
#include "ui/main/TabPage.h"

#include <QDir>
#include <QImage>
#include <QLabel>

using tw::test::SeenBox;
using tw::ui::twipsPoint;

namespace {

// Position of the tab in the main window, passed to both showTab and verifyPlaced. If the tabs are
// reordered, this number has to change with them.
constexpr int kStabilizerTab = 3;

// These texts are compared whole with what the box shows, double spaces included, so a wording
// change in the program has to be repeated here. This one is expected below 1 and above 3; 1 and 3
// themselves pass.
const QString kChlorineText = QStringLiteral(
    "WARNING!  Make sure you adjust your free Chlorine level to between 1-3ppm BEFORE attempting "
    "to add stabilizer!");
// Expected for pH 7.1 and 7.6, while 7.2 and 7.5 pass.
const QString kPhText = QStringLiteral(
    "Your pH is out of balance.  Adjust your pH to as close to 7.5 as you can BEFORE attempting "
    "to add stabilizer!");
// Covers both ends of the band: readings of exactly 20 and exactly 25 get this text.
const QString kWithin = QStringLiteral(
    "Don't add any stabilizer to your pool.  Your CYA levels are already within tolerance!");
// Expected only above 25; the row that reaches it types 25.5.
const QString kTooHigh = QStringLiteral(
    "Your stabilizer levels are too high!  Try adding some non-stabilized chlorine products (ex: "
    "sodium hypochlorite) and retest until the levels return to within 20-25 ppm.");

// Takes the ounces as text rather than as a number, so the rounding to two decimals is tested too
// and not repeated by the test's own formatting.
QString tooLow(const char *ounces)
{
    return QStringLiteral("Your stabilizer level is too low.  You'll need to add %1 ounces of "
                          "cyanuric acid to your pool to bring your stabilizer level up to at "
                          "least 20 ppm.")
        .arg(QLatin1String(ounces));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which supplies its rows. Helpers therefore stay under plain private, or they would be
// taken for tests. Calculate is expected to check in this order: empty boxes, unreadable numbers,
// chlorine, pH, volume, and only then to give advice.
class TestStabilizerTab : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just each function, so no row sees
    // boxes or record values left by another.
    void init();
    void cleanup();

    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void captions_data();
    void captions();
    void gauge();
    void tabOrder();

    void advice_data();
    void advice();
    void gates_data();
    void gates();
    void missingField_data();
    void missingField();
    void notANumber_data();
    void notANumber();
    void noVolume();
    void negativeVolumeFromCapacity_data();
    void negativeVolumeFromCapacity();
    void volumeFromCapacityAlone();

private:
    // The order here is chlorine, pH, stabilizer, which differs from the left-to-right order on
    // the tab, where pH comes first. The tab is shown before anything is typed into it.
    void enter(const QString &chlorine, const QString &ph, const QString &stabilizer)
    {
        m_f->showTab(kStabilizerTab);
        m_f->type("txtCl", chlorine);
        m_f->type("txtpH(1)", ph);
        m_f->type("txtStb", stabilizer);
    }
    // For cases that must show exactly one box. Qt Test's compare macros leave with a bare return,
    // which a function returning a value cannot do, so a wrong count stops the whole test program
    // through qFatal.
    SeenBox press()
    {
        const auto seen = m_f->click("cmdCalculate");
        if (seen.size() != 1)
            qFatal("Calculate showed %d boxes", int(seen.size()));
        return seen.front();
    }
    // Reads the advice kept in the record, which a test compares with the box on success, or with
    // a value it planted earlier when Calculate must refuse.
    QString stabilizerAdvice() const
    {
        return QString::fromStdString(m_f->module->record.StabilizerAdvice.toText());
    }

    // Filled by init and released by cleanup; the helpers and tests use it without checking for
    // null.
    std::unique_ptr<MainWindowFixture> m_f;
};

void TestStabilizerTab::init()
{
    tw::test::openMainWindow(m_f);
}

void TestStabilizerTab::cleanup()
{
    tw::test::closeMainWindow(m_f);
}

void TestStabilizerTab::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");

    // Rectangles are left, top, width and height in twips. The three boxes share top 2700 and size
    // 615 by 375, and their lefts 2003, 2843 and 3683 are 840 apart.
    const struct {
        const char *name;
        QRect twips;
    } controls[] = {
        {"Label38", {840, 900, 4695, 1335}},      {"Label40", {3690, 2100, 1065, 495}},
        {"Label42", {2123, 2340, 375, 255}},      {"lblChlorine", {2880, 2340, 735, 255}},
        {"txtpH(1)", {2003, 2700, 615, 375}},     {"txtCl", {2843, 2700, 615, 375}},
        {"txtStb", {3683, 2700, 615, 375}},       {"cmdCalculate", {2663, 3540, 1095, 375}},
        {"Label44", {1463, 4500, 255, 255}},      {"Label45", {2760, 4500, 255, 255}},
        {"Label46", {3240, 4500, 255, 255}},      {"Label43", {4703, 4500, 255, 255}},
        {"Label47", {2183, 5220, 2055, 255}},
    };
    for (const auto &c : controls)
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.twips;
}

void TestStabilizerTab::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);

    m_f->verifyPlaced(kStabilizerTab, name, twips);
}

void TestStabilizerTab::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // True only for the captions at the two ends of the scale, 0 and 100.
    QTest::addColumn<bool>("centred");

    QTest::newRow("Label38")
        << "Label38"
        << "Use this tab once your pool water is chemically stable.  This will tell you how much "
           "stabilizer (cyanuric acid) to add to your pool, based on your pool's volume in "
           "gallons, to prevent the sun from burning off your chlorine too quickly, resulting in "
           "loss of presence of your sanitizing agent, not to mention added costs in replacing "
           "free chlorine."
        << false;
    QTest::newRow("Label40") << "Label40" << "Current Stabilizer Level" << false;
    QTest::newRow("Label42") << "Label42" << "pH" << false;
    QTest::newRow("lblChlorine") << "lblChlorine" << "Chlorine" << false;
    QTest::newRow("Label44") << "Label44" << "0" << true;
    QTest::newRow("Label45") << "Label45" << "20" << false;
    QTest::newRow("Label46") << "Label46" << "25" << false;
    QTest::newRow("Label43") << "Label43" << "100" << true;
    QTest::newRow("Label47") << "Label47" << "ppm Stabilizer (cyanuric acid)" << false;
}

void TestStabilizerTab::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, centred);
    m_f->verifyCaption(name, caption, centred);
}

void TestStabilizerTab::gauge()
{
    m_f->showTab(kStabilizerTab);
    auto *page = m_f->window->findChild<tw::ui::StabilizerTab *>();
    QVERIFY(page);
    for (const char *name : {"txtpH(1)", "txtCl", "txtStb"}) {
        // The mask drops any vertical alignment flags, so only the horizontal centring is
        // compared.
        QCOMPARE(m_f->box(name)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QVERIFY(!m_f->box(name)->isReadOnly());
    }
    // The same wording appears in the message about an unreadable stabilizer reading, which names
    // the box this way.
    QCOMPARE(m_f->box("txtStb")->accessibleName(), QStringLiteral("Current Stabilizer Level"));

    // The picture is of the whole window, so a point given in twips on the page has to be moved by
    // the page's origin in the window and by the page's container offset before its colour can be
    // read.
    const QImage shot = m_f->window->grab().toImage();
    const QPoint pageOrigin = page->mapTo(m_f->window.get(), QPoint(0, 0));
    auto pixel = [&](int xTwips, int yTwips) {
        return shot.pixelColor(pageOrigin + twipsPoint(xTwips, yTwips) - page->containerOffset());
    };
    QCOMPARE(page->bandRects().size(), std::size_t(1));
    QVERIFY(page->bandRects().count(QStringLiteral("Shape4")));
    // The two green points lie near opposite corners of the band, and the point 30 twips left of
    // 2910 must not be green, which pins the left edge. The band runs between the middles of the
    // captions 20 and 25, at about 2888 and 3368.
    QCOMPARE(pixel(2910 + 30, 4740 + 30), QColor(0, 255, 0));
    QCOMPARE(pixel(2910 + 345, 4740 + 225), QColor(0, 255, 0));
    QVERIFY(pixel(2910 - 30, 4740 + 30) != QColor(0, 255, 0));
    const QColor ink = page->palette().color(QPalette::WindowText);
    QCOMPARE(pixel(1700, 4860), ink);
    QCOMPARE(pixel(4700, 4860), ink);

    // The picture is saved only when the variable is set. The directory must already exist,
    // because save does not create it and a failed save fails the test.
    if (const QByteArray dir = qgetenv("TIDEWELL_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("stabilizer.png")));
}

void TestStabilizerTab::tabOrder()
{
    m_f->showTab(kStabilizerTab);
    // This is also the left-to-right order of the three boxes, with the button last.
    const QStringList order{"txtpH(1)", "txtCl", "txtStb", "cmdCalculate"};
    QCOMPARE(m_f->tabWalk(order), order);
}

void TestStabilizerTab::advice_data()
{
    QTest::addColumn<QString>("chlorine");
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("stabilizer");
    QTest::addColumn<QString>("text");

    // At 20,000 gallons each ppm short of 20 costs about 2.003 ounces: a reading of 10 is 10 short
    // and gives 20.03, and 0 is 20 short and gives 40.06.
    QTest::newRow("10") << "2" << "7.4" << "10" << tooLow("20.03");
    QTest::newRow("0") << "2" << "7.4" << "0" << tooLow("40.06");
    // A negative reading is accepted as a number and simply widens the shortfall: 25 ppm short
    // gives 50.07 ounces.
    QTest::newRow("-5") << "2" << "7.4" << "-5" << tooLow("50.07");
    // Just under the band there is still advice to add: 0.01 ppm short comes to 0.02 ounces, not
    // to "within tolerance".
    QTest::newRow("19.99") << "2" << "7.4" << "19.99" << tooLow("0.02");
    QTest::newRow("20") << "2" << "7.4" << "20" << kWithin;
    QTest::newRow("25") << "2" << "7.4" << "25" << kWithin;
    QTest::newRow("25.5") << "2" << "7.4" << "25.5" << kTooHigh;
    // The gates' own bounds pass.
    QTest::newRow("chlorine 1") << "1" << "7.4" << "22" << kWithin;
    QTest::newRow("chlorine 3") << "3" << "7.4" << "22" << kWithin;
    QTest::newRow("pH 7.2") << "2" << "7.2" << "22" << kWithin;
    QTest::newRow("pH 7.5") << "2" << "7.5" << "22" << kWithin;
    // Blanks around a number are ignored and a comma is dropped wherever it stands, so "1,0" reads
    // as 10 and gives the same ounces as the first row.
    QTest::newRow("blanks and grouping") << " 2 " << "7.4" << "1,0" << tooLow("20.03");
}

void TestStabilizerTab::advice()
{
    QFETCH(QString, chlorine);
    QFETCH(QString, ph);
    QFETCH(QString, stabilizer);
    QFETCH(QString, text);

    // The ounces in the rows hold for this volume only; another figure here would change every
    // "too low" row.
    m_f->setVolume("20,000");
    enter(chlorine, ph, stabilizer);
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Stabilizer suggestion"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QVERIFY(seen.applicationModal);
    // The record must keep the very text that was shown.
    QCOMPARE(stabilizerAdvice(), text);
}

void TestStabilizerTab::gates_data()
{
    QTest::addColumn<QString>("chlorine");
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString cl = QStringLiteral("Chlorine out of balance!");
    const QString ph = QStringLiteral("pH out of balance!");
    QTest::newRow("chlorine 0.9") << "0.9" << "7.4" << cl << kChlorineText;
    QTest::newRow("chlorine 3.1") << "3.1" << "7.4" << cl << kChlorineText;
    QTest::newRow("chlorine negative") << "-2" << "7.4" << cl << kChlorineText;
    QTest::newRow("pH 7.1") << "2" << "7.1" << ph << kPhText;
    QTest::newRow("pH 7.6") << "2" << "7.6" << ph << kPhText;
    // Both readings are out of band, and only the chlorine box may appear.
    QTest::newRow("chlorine before pH") << "5" << "9" << cl << kChlorineText;
}

void TestStabilizerTab::gates()
{
    QFETCH(QString, chlorine);
    QFETCH(QString, ph);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // No volume either: the gates come before the volume test.
    m_f->module->record.StabilizerAdvice = tw::LooseValue::text("earlier advice");
    enter(chlorine, ph, "10");
    // Uses click rather than press so that a wrong number of boxes fails this row alone instead of
    // ending the program.
    const auto seen = m_f->click("cmdCalculate");
    QCOMPARE(seen.size(), std::size_t(1));
    QCOMPARE(seen.front().title, title);
    QCOMPARE(seen.front().text, text);
    QCOMPARE(seen.front().icon, QMessageBox::Critical);
    QCOMPARE(seen.front().buttons, QStringList{"OK"});
    QCOMPARE(stabilizerAdvice(), QStringLiteral("earlier advice"));
    // Still empty, not zero: a refusal at the gates happens before the volume is read into the
    // record.
    QVERIFY(m_f->module->record.VolumeKl.isEmpty());
}

void TestStabilizerTab::missingField_data()
{
    QTest::addColumn<QString>("box");
    for (const char *name : {"txtCl", "txtpH(1)", "txtStb"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestStabilizerTab::missingField()
{
    QFETCH(QString, box);

    m_f->setVolume("20,000");
    m_f->module->record.StabilizerAdvice = tw::LooseValue::text("earlier advice");
    enter("9", "9", "10");  // out of band too: the empty test comes first
    // Cleared after typing, so exactly one box is empty while the other two still hold values.
    m_f->box(box)->clear();
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Error!"));
    QCOMPARE(seen.text, QString::fromLatin1(tw::kMissingFieldsText));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(stabilizerAdvice(), QStringLiteral("earlier advice"));
}

void TestStabilizerTab::notANumber_data()
{
    QTest::addColumn<QString>("chlorine");
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("stabilizer");
    QTest::addColumn<QString>("named");

    QTest::newRow("chlorine with its unit") << "2 ppm" << "7.4" << "10"
                                            << "The Chlorine box holds \"2 ppm\"";
    // Checked before the gates: an out-of-band chlorine does not hide a bad pH.
    QTest::newRow("pH a word, chlorine out of band") << "5" << "neutral" << "10"
                                                     << "The pH box holds \"neutral\"";
    // A single blank does not count as empty, so it gets the unreadable-number message and not the
    // missing-fields one. The pH of 9 shows that this check also comes before the pH gate.
    QTest::newRow("stabilizer a blank, pH out of band")
        << "2" << "9" << " " << "The Current Stabilizer Level box holds \" \"";
    // Well formed, but too large for a double; it must be refused rather than treated as an
    // infinitely low reading.
    QTest::newRow("stabilizer beyond a double")
        << "2" << "7.4" << "-1e999" << "The Current Stabilizer Level box holds \"-1e999\"";
}

void TestStabilizerTab::notANumber()
{
    QFETCH(QString, chlorine);
    QFETCH(QString, ph);
    QFETCH(QString, stabilizer);
    QFETCH(QString, named);

    m_f->setVolume("20,000");
    m_f->module->record.StabilizerAdvice = tw::LooseValue::text("earlier advice");
    // Taken before typing, so the later comparison covers both the typing and the refused press:
    // neither may change the record.
    const QStringList before = fields(m_f->module->record);
    enter(chlorine, ph, stabilizer);
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.text, named
                            + ", which cannot be read as a number. Please type the reading as a "
                              "plain number, with no unit or other words, and try again.");
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(fields(m_f->module->record), before);
    QVERIFY(m_f->module->record.VolumeKl.isEmpty());
}

void TestStabilizerTab::noVolume()
{
    m_f->module->record.StabilizerAdvice = tw::LooseValue::text("earlier advice");
    enter("2", "7.4", "10");
    SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.text, QStringLiteral("You need to calculate pool volume first!"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(stabilizerAdvice(), QStringLiteral("earlier advice"));
    // The volume test did refresh the volume, to zero.
    QCOMPARE(QString::fromStdString(m_f->module->record.VolumeKl.toText()), QStringLiteral("0"));

    // The readings are still in their boxes, so only the volume differs on this second press. A
    // volume that is filled in but reads as zero gets the same answer as none at all.
    m_f->setVolume("0,000");
    QCOMPARE(press().text, QStringLiteral("You need to calculate pool volume first!"));
}

void TestStabilizerTab::negativeVolumeFromCapacity_data()
{
    // These shared rows have to supply the columns dimensions, shown and text, which the test
    // fetches by name.
    addVolumeRefusalRows();
}

void TestStabilizerTab::negativeVolumeFromCapacity()
{
    QFETCH(QStringList, dimensions);
    QFETCH(QString, shown);
    QFETCH(QString, text);

    // The Capacity tab still shows what the dimensions give.
    QCOMPARE(calculateVolume(*m_f, dimensions), shown);

    m_f->module->record.StabilizerAdvice = tw::LooseValue::text("earlier advice");
    // Taken after the Capacity calculation and the planted advice, so whatever those wrote belongs
    // to the baseline. Unlike the press with no volume, which sets the volume to zero, this
    // refusal must leave every listed field as it was.
    const QStringList before = fields(m_f->module->record);
    enter("2", "7.4", "10");
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Tidewell"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(fields(m_f->module->record), before);
    // The typed readings stay in their boxes after the refusal. The extra parentheses keep the
    // commas inside the braces from being split into macro arguments.
    QCOMPARE((QStringList{m_f->text("txtCl"), m_f->text("txtpH(1)"), m_f->text("txtStb")}),
             (QStringList{"2", "7.4", "10"}));
}

void TestStabilizerTab::volumeFromCapacityAlone()
{
    // No setVolume here: the volume comes only from the Capacity tab. At 20,250 gallons a reading
    // of 10 needs 20.03 x 20,250 / 20,000, or 20.28 ounces.
    QCOMPARE(calculateVolume(*m_f, {"3", "8", "30", "15"}), QStringLiteral("20,250"));

    enter("2", "7.4", "10");
    const SeenBox seen = press();
    QCOMPARE(seen.title, QStringLiteral("Stabilizer suggestion"));
    QCOMPARE(seen.text, tooLow("20.28"));
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file, and
// it must come after the class.
TIDEWELL_GUI_TEST_MAIN(TestStabilizerTab)
#include "tst_stabilizertab.moc"
