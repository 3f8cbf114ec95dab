/*
 * Shows how much paint a pool needs and how large its surface is. The figures are worked out from
 * the shared Module1, so the length and width boxes serve as display: showDimensions fills them,
 * and its parameters match those of CapacityTab's dimensionsCopied signal. Command2_Click either
 * shows a message and stops, or fills both result boxes and announces them together.
 */
#include "ui/main/ResurfacingTab.h"

#include "ui/shared/Announcement.h"
#include "ui/shared/AppStyle.h"
#include "ui/shared/MessageBox.h"

#include "core/Module1.h"
#include "core/Resurfacing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tw::ui {

ResurfacingTab::ResurfacingTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("ResurfacingTab"));
    createDescription();
    createInputs();
    createResults();
    // Needs the boxes and the button made above, whose pointers are null until then. Paint comes
    // before surface area because its box stands higher (y 3180 against 4140).
    setTabChain({m_length, m_width, m_calculate, m_paint, m_surfaceArea});
    connect(m_calculate, &QPushButton::clicked, this, &ResurfacingTab::Command2_Click);
}

void ResurfacingTab::createDescription()
{
    addLabel("Label32",
             QStringLiteral(
                 "Use this tab if you plan to paint the surface of your pool, or do any "
                 "replastering or resurfacing of your pool.  This is helpful in preparation and "
                 "gathering materials, so you know how much of your materials to purchase in "
                 "advance.  These values are approximate, but tend to be liberal to ensure "
                 "you're not caught short on supplies."),
             720, 900, 4695, 1335);
}

void ResurfacingTab::createInputs()
{
    QLabel *length = addLabel("Label7", QStringLiteral("Length (ft)"), 720, 2340, 855, 375);
    m_length = addTextBox("txtLen(1)", length, 1800, 2340, 615, 375);
    QLabel *width = addLabel("Label6", QStringLiteral("Width (ft)"), 2640, 2340, 855, 375);
    m_width = addTextBox("txtWid(0)", width, 3600, 2340, 615, 375);
    m_calculate = addButton("Command2", QStringLiteral("Calculate"), 4440, 2340, 1335, 375);
}

void ResurfacingTab::createResults()
{
    QLabel *paint = addLabel("Label8", QStringLiteral("Approx. # of gallons of paint needed"), 1200,
                             3180, 1455, 615, Qt::AlignHCenter);
    m_paint = addTextBox("txtRes", paint, 2760, 3180, 1575, 495, true);
    m_paint->setFont(titleFont());
    // A label of its own beside the box, so the box text holds the paint figure alone. The
    // announcement in Command2_Click repeats these words and has to change with them.
    addLabel("Label14", QStringLiteral("for 2 good coats"), 4320, 3360, 1455, 255,
             Qt::AlignHCenter);
    QLabel *area = addLabel("Label39", QStringLiteral("Surface area (sq ft)"), 1170, 4260, 1455,
                            375, Qt::AlignHCenter);
    m_surfaceArea = addTextBox("txtSurfaceArea", area, 2730, 4140, 1575, 495, true);
    m_surfaceArea->setFont(titleFont());
}

// Replaces whatever the two boxes hold and calculates nothing; the results stay as they are until
// the button is pressed.
void ResurfacingTab::showDimensions(const QString &length, const QString &width)
{
    m_length->setText(length);
    m_width->setText(width);
}

void ResurfacingTab::Command2_Click()
{
    // The figures come from the record, never from this tab's own boxes.
    const ResurfacingResult result = calculateResurfacing(m_module);
    // A message rules out the figures: the early return leaves both result boxes with their
    // earlier contents. Past this point both figures are dereferenced unchecked, so
    // calculateResurfacing must set them whenever it gives no message.
    if (result.message) {
        showMessage(*result.message, this);
        return;
    }
    m_surfaceArea->setText(QString::fromStdString(*result.surfaceArea));
    m_paint->setText(QString::fromStdString(*result.paint));
    // One announcement carries both results, so it has to follow both setText calls, whose texts
    // it reads back. With 12 and 800 in the boxes, it says the paint box's name, "12 for 2 good
    // coats.", then the area box's name and "800".
    announce(m_paint, m_paint->accessibleName() + QStringLiteral(": ") + m_paint->text()
                          + QStringLiteral(" for 2 good coats. ") + m_surfaceArea->accessibleName()
                          + QStringLiteral(": ") + m_surfaceArea->text());
}

} // namespace tw::ui
