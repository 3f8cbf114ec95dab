/*
 * Builds the page that turns a pool's four dimensions into a volume in gallons, and runs that
 * calculation. The constructor creates the widgets before it chains and connects them, because the
 * member pointers are null until the create methods have run. A press of the button hands the box
 * texts and the shared Module1 to calculateVolume, and the outcome goes in turn to a signal, the
 * result box and a message.
 */
#include "ui/main/CapacityTab.h"

#include "ui/shared/Announcement.h"
#include "ui/shared/AppStyle.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/ReadingHints.h"

#include "core/Capacity.h"
#include "core/Module1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tw::ui {

CapacityTab::CapacityTab(Module1 &module, QWidget *parent) : TabPage(parent), m_module(module)
{
    setObjectName(QStringLiteral("CapacityTab"));
    createDescription();
    createInputs();
    createResult();
    // Follows the screen: shallow and deep on the upper row (y 2460), length and width on the
    // lower one (2940), then the button and the result.
    setTabChain({m_shallow, m_deep, m_length, m_width, m_calculate, m_result});
    connect(m_calculate, &QPushButton::clicked, this, &CapacityTab::Command1_Click);
}

void CapacityTab::createDescription()
{
    addLabel("Label31",
             QStringLiteral("Use this tab to figure out how much water (in gallons) your pool has.  "
                            "This is useful in determining what chemicals to buy, or what "
                            "equipment is right for your pool."),
             1050, 1020, 4335, 735);
}

void CapacityTab::createInputs()
{
    QLabel *shallow = addLabel("Label5", QStringLiteral("Shallow depth"), 923, 2460, 1095, 255);
    m_shallow = addTextBox("txtShallow(1)", shallow, 2123, 2460, 615, 375);
    QLabel *deep = addLabel("Label4", QStringLiteral("Deep end depth"), 3563, 2460, 1215, 255);
    m_deep = addTextBox("txtDeep(0)", deep, 4883, 2460, 615, 375);
    QLabel *length = addLabel("Label1", QStringLiteral("Length (ft)"), 1043, 2940, 855, 375);
    m_length = addTextBox("txtLen(0)", length, 2123, 2940, 615, 375);
    QLabel *width = addLabel("Label2", QStringLiteral("Width (ft)"), 3923, 2940, 855, 375);
    m_width = addTextBox("txtWid(2)", width, 4883, 2940, 615, 375);
    m_calculate = addButton("Command1", QStringLiteral("Calculate volume"), 2303, 3540, 1815, 495);
    describeReadingBox(m_shallow, Reading::ShallowDepth);
    describeReadingBox(m_deep, Reading::DeepDepth);
    describeReadingBox(m_length, Reading::Length);
    describeReadingBox(m_width, Reading::Width);
}

void CapacityTab::createResult()
{
    QLabel *caption = addLabel("Label3", QStringLiteral("Approx. pool volume (in gals)"), 2423,
                               4140, 1455, 615, Qt::AlignHCenter);
    m_result = addTextBox("txtResult", caption, 2423, 4860, 1575, 495, true);
    m_result->setFont(titleFont());
}

void CapacityTab::Command1_Click()
{
    // Filled by position with four texts, so two swapped here would still compile.
    const CapacityInputs boxes{m_shallow->text().toStdString(), m_deep->text().toStdString(),
                               m_length->text().toStdString(), m_width->text().toStdString()};
    const CapacityResult result = calculateVolume(boxes, m_module);

    // Sent before the outcome is looked at, so the length and width go out even when there is no
    // volume.
    emit dimensionsCopied(QString::fromStdString(result.resurfacingLength),
                          QString::fromStdString(result.resurfacingWidth));
    // Volume and message are tested separately, so one press can show either or both. Without a
    // volume the box keeps its earlier text.
    if (result.volume) {
        m_result->setText(QString::fromStdString(*result.volume));
        announce(m_result, m_result->accessibleName() + QStringLiteral(": ") + m_result->text());
    }
    if (result.message)
        showMessage(*result.message, this);
}

} // namespace tw::ui
