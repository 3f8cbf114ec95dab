/*
 * Lays out the stabilizer page in twips and turns a press of Calculate into a message. The
 * constructor builds the description, the reading boxes and the gauge, then hooks up the button.
 * On a click the three box texts go unparsed to calculateStabilizer together with the shared
 * module, and whatever it returns is shown over this page. The gauge is a fixed drawing that the
 * readings do not change.
 */
#include "ui/main/StabilizerTab.h"

#include "ui/shared/MessageBox.h"
#include "ui/shared/ReadingHints.h"

#include "core/Module1.h"
#include "core/Stabilizer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tw::ui {

// createReadings has to run before setTabChain and the connect call: both use the box and button
// pointers, which are null until then.
StabilizerTab::StabilizerTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("StabilizerTab"));
    createDescription();
    createReadings();
    createGauge();
    fitCaptions();
    setTabChain({m_ph, m_chlorine, m_stabilizer, m_calculate});
    connect(m_calculate, &QPushButton::clicked, this, &StabilizerTab::cmdCalculate_Click);
}

void StabilizerTab::createDescription()
{
    addLabel("Label38",
             QStringLiteral(
                 "Use this tab once your pool water is chemically stable.  This will tell you how "
                 "much stabilizer (cyanuric acid) to add to your pool, based on your pool's volume "
                 "in gallons, to prevent the sun from burning off your chlorine too quickly, "
                 "resulting in loss of presence of your sanitizing agent, not to mention added "
                 "costs in replacing free chlorine."),
             840, 900, 4695, 1335);
}

void StabilizerTab::createReadings()
{
    QLabel *stabilizer =
        addLabel("Label40", QStringLiteral("Current Stabilizer Level"), 3690, 2100, 1065, 495);
    QLabel *ph = addLabel("Label42", QStringLiteral("pH"), 2123, 2340, 375, 255);
    QLabel *chlorine = addLabel("lblChlorine", QStringLiteral("Chlorine"), 2880, 2340, 735, 255);
    // The captions are made before the boxes because addTextBox makes each box its label's buddy
    // and copies the label's text as the accessible name.
    m_ph = addTextBox("txtpH(1)", ph, 2003, 2700, 615, 375);
    m_chlorine = addTextBox("txtCl", chlorine, 2843, 2700, 615, 375);
    m_stabilizer = addTextBox("txtStb", stabilizer, 3683, 2700, 615, 375);
    m_calculate = addButton("cmdCalculate", QStringLiteral("Calculate"), 2663, 3540, 1095, 375);
    describeReadingBox(m_ph, Reading::Ph);
    describeReadingBox(m_chlorine, Reading::Chlorine);
    describeReadingBox(m_stabilizer, Reading::Stabilizer);
}

void StabilizerTab::createGauge()
{
    addLabel("Label44", QStringLiteral("0"), 1463, 4500, 255, 255, Qt::AlignHCenter);
    addLabel("Label45", QStringLiteral("20"), 2760, 4500, 255, 255);
    addLabel("Label46", QStringLiteral("25"), 3240, 4500, 255, 255);
    addLabel("Label43", QStringLiteral("100"), 4703, 4500, 255, 255, Qt::AlignHCenter);
    // The band runs from x 2910 to 3285, so it starts under the 20 and ends under the 25. The axis
    // at y 4860 lies inside its height and is painted over it.
    addBand("Shape4", 2910, 4740, 375, 255);
    addLine(1583, 4860, 4823, 4860);  // Line5, the axis
    addLabel("Label47", QStringLiteral("ppm Stabilizer (cyanuric acid)"), 2183, 5220, 2055, 255);
}

void StabilizerTab::cmdCalculate_Click()
{
    // The order is chlorine, pH, stabilizer, while the page shows pH first. All three are strings,
    // so a swap would still compile.
    const StabilizerInputs boxes{m_chlorine->text().toStdString(), m_ph->text().toStdString(),
                                 m_stabilizer->text().toStdString()};
    showMessage(calculateStabilizer(boxes, m_module), this);
}

} // namespace tw::ui
