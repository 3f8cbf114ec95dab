/*
 * Draws three reference scales, takes four water readings and shows the saturation index worked
 * out from them. The scales are fixed drawings that no reading changes. Both buttons collect the
 * boxes through typedReadings at the moment of the press: one passes the texts to calculateSi and
 * shows what comes back, the other emits them in appendRequested without calculating anything. The
 * boxes must exist before the tab chain and the connections are set up.
 */
#include "ui/main/ChemistryTab.h"

#include "ui/shared/Announcement.h"
#include "ui/shared/AppStyle.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/ReadingHints.h"
#include "ui/shared/Twips.h"

#include "core/Module1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tw::ui {

ChemistryTab::ChemistryTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("ChemistryTab"));
    createPhChart();
    createAlkalinityChart();
    createCalciumChart();
    createReadings();
    createButtons();
    createUnusedPhBox();
    // Comes after the create methods, so the captions they add are already there.
    fitCaptions();
    // Left to right as the boxes stand (x 1320, 2160, 3000, 3840), then the two buttons and the
    // result.
    setTabChain({m_readings.ph, m_readings.temp, m_readings.alkalinity, m_readings.calcium,
                 m_calculate, m_append, m_si});

    connect(m_calculate, &QPushButton::clicked, this, &ChemistryTab::Command3_Click);
    // The tab is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards. Appending does not depend on an index having been calculated first.
    connect(m_append, &QPushButton::clicked, this,
            [this] { emit appendRequested(typedReadings()); });
}

void ChemistryTab::createPhChart()
{
    addLabel("Label16", QStringLiteral("pH"), 360, 1140, 495, 375)->setFont(chartTitleFont());
    addLabel("Label10", QStringLiteral("0"), 1080, 900, 255, 255, Qt::AlignHCenter);
    addLabel("Label9", QStringLiteral("7.0"), 2520, 900, 255, 255);
    addLabel("Label11", QStringLiteral("14"), 4320, 900, 255, 255, Qt::AlignHCenter);
    // Reaches from 2280 to 3015 (2280 + 735), on both sides of the neutral mark at 2640.
    addBand("Shape1", 2280, 1140, 735, 255);
    addLine(1200, 1260, 4440, 1260);  // Line1, the axis
    // Extends 120 above and 120 below the axis at 1260, so the axis cuts it in half.
    addLine(2640, 1140, 2640, 1380);  // Line2, neutral
    addLabel("Label12", QStringLiteral("Acidic"), 1080, 1380, 495, 255);
    addLabel("Label13", QStringLiteral("Basic"), 4320, 1380, 495, 255);
}

void ChemistryTab::createAlkalinityChart()
{
    addLabel("Label21", QStringLiteral("Alkalinity"), 120, 2340, 975, 495)
        ->setFont(chartTitleFont());
    addLabel("Label18", QStringLiteral("0"), 1080, 2220, 255, 255, Qt::AlignHCenter);
    addLabel("Label17", QStringLiteral("80 ppm"), 2160, 2220, 615, 255);
    addLabel("Label20", QStringLiteral("120 ppm"), 3120, 2220, 735, 255);
    addLabel("Label19", QStringLiteral("200+"), 4320, 2220, 495, 255, Qt::AlignHCenter);
    // Its ends, 2400 and 3405, lie below the two limit labels: "80 ppm" covers 2160 to 2775 and
    // "120 ppm" covers 3120 to 3855. Moving a label means checking the band too.
    addBand("Shape2", 2400, 2460, 1005, 255);
    addLine(1200, 2580, 4440, 2580);  // Line3
}

void ChemistryTab::createCalciumChart()
{
    addLabel("Label25", QStringLiteral("Calcium hardness"), 120, 3060, 975, 495)
        ->setFont(chartTitleFont());
    addLabel("Label23", QStringLiteral("0"), 1080, 2940, 255, 255, Qt::AlignHCenter);
    addLabel("Label22", QStringLiteral("200 ppm"), 2040, 2940, 615, 255);
    addLabel("Label29", QStringLiteral("400 ppm"), 3000, 2940, 735, 255);
    addLabel("Label24", QStringLiteral("600+"), 4320, 2940, 495, 255, Qt::AlignHCenter);
    // As wide as the alkalinity band but 120 further left, to match its own labels: 2280 falls
    // under "200 ppm" (2040 to 2655) and 3285 under "400 ppm" (3000 to 3735).
    addBand("Shape3", 2280, 3180, 1005, 255);
    addLine(1200, 3300, 4440, 3300);  // Line4
}

void ChemistryTab::createReadings()
{
    addLabel("Label26", QStringLiteral("Saturation Index (SI)"), 120, 4500, 975, 495)
        ->setFont(chartTitleFont());
    QLabel *ph = addLabel("Label33", QStringLiteral("pH"), 1440, 4260, 375, 255);
    // The boxes are stored by field name, so the order in which they are created here need not
    // match the order of the fields in Readings.
    m_readings.ph = addTextBox("txtpH(2)", ph, 1320, 4620, 615, 375);
    QLabel *temp = addLabel("Label34", QStringLiteral("Temp"), 2160, 4260, 495, 255);
    m_readings.temp = addTextBox("txtTemp", temp, 2160, 4620, 615, 375);
    QLabel *alkalinity = addLabel("Label36", QStringLiteral("Total Alkalinity"), 3000, 4080, 735, 495);
    m_readings.alkalinity = addTextBox("txtTotAlk", alkalinity, 3000, 4620, 615, 375);
    QLabel *calcium = addLabel("Label35", QStringLiteral("Calcium hardness"), 3840, 4080, 735, 495);
    m_readings.calcium = addTextBox("txtCalHd", calcium, 3840, 4620, 615, 375);
    describeReadingBox(m_readings.ph, Reading::Ph);
    describeReadingBox(m_readings.temp, Reading::Temp);
    describeReadingBox(m_readings.alkalinity, Reading::Alkalinity);
    describeReadingBox(m_readings.calcium, Reading::Calcium);
    addLabel("Label30", QStringLiteral("="), 4560, 4740, 375, 255);
    QLabel *si = addLabel("Label37", QStringLiteral("SI"), 5160, 4260, 375, 255);
    m_si = addTextBox("txtSI", si, 4920, 4620, 855, 375, true);
}

void ChemistryTab::createButtons()
{
    m_calculate = addButton("Command3", QStringLiteral("Calculate SI"), 2760, 5100, 1095, 375);
    m_append = addButton("cmdAppender", QStringLiteral("Append to Log"), 4200, 5100, 1215, 375);
}

void ChemistryTab::createUnusedPhBox()
{
    // Element 0 of the pH boxes: kept so the numbering of the other two
    // stays, never shown and read by nothing.
    auto *box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("txtpH(0)"));
    box->setAccessibleName(QStringLiteral("pH"));
    box->setFocusPolicy(Qt::NoFocus);
    box->setGeometry(-2000, -2000, twips(615), twips(375));
    // An explicit hide is what keeps the box out of sight: Qt shows a child along with its parent
    // unless the child was hidden itself.
    box->hide();
}

// Applies the lambda to the boxes through convertReadings, giving the same set of fields with text
// in place of pointers. Nothing is parsed or checked here, so an empty box yields an empty string.
ChemistryInputs ChemistryTab::typedReadings() const
{
    return convertReadings(m_readings, [](const QLineEdit *box) { return box->text().toStdString(); });
}

void ChemistryTab::Command3_Click()
{
    const SiOutcome outcome = calculateSi(typedReadings(), m_module);
    // Without an index text the box keeps what it showed before, and nothing is announced.
    if (outcome.siText) {
        m_si->setText(QString::fromStdString(*outcome.siText));
        announce(m_si, m_si->accessibleName() + QStringLiteral(": ") + m_si->text());
    }
    // Unlike the index, the message is not optional: each press ends with one, after the box has
    // been updated.
    showMessage(outcome.message, this);
}

} // namespace tw::ui
