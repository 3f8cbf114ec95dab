/*
 * Lets the user pick a pool shape from a list or type one. The constructor fills the box from the
 * module's record; the OK button passes the box's text to tw::submitPoolShape, which either
 * accepts it or returns a message saying why not.
 */
#include "ui/dialogs/frmOptions.h"

#include "ui/shared/AppStyle.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/Twips.h"
#include "ui/shared/WindowParts.h"

#include "core/Module1.h"
#include "core/PoolShape.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tw::ui {

frmOptions::frmOptions(Module1 &module, QWidget *parent) : QWidget(parent), m_module(module)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    applyFrame(this, FrameButtons::CloseOnly);
    resize(twipsSize(4515, 3150));

    // The controls must exist before the shape is shown and the focus is set, since both use
    // cmbPoolSize.
    createControls();
    showCurrentShape();
    cmbPoolSize->setFocus();
}

void frmOptions::createControls()
{
    Label1 = new QLabel(QStringLiteral("Please select what shape of pool you're using below:"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setGeometry(twipsRect(1050, 600, 2415, 495));

    cmbPoolSize = new QComboBox(this);
    cmbPoolSize->setObjectName(QStringLiteral("cmbPoolSize"));
    cmbPoolSize->setEditable(true);
    // Enter must not add what was typed to the list.
    cmbPoolSize->setInsertPolicy(QComboBox::NoInsert);
    // A string_view need not end in a null character, so its size is passed along.
    for (std::string_view shape : kPoolShapes)
        cmbPoolSize->addItem(QString::fromUtf8(shape.data(), qsizetype(shape.size())));
    cmbPoolSize->setGeometry(twipsRect(1590, 1388, 1335, 315));
    cmbPoolSize->setAccessibleName(Label1->text());
    Label1->setBuddy(cmbPoolSize);

    cmbSubmitPoolSize = addPlainButton(this, "cmbSubmitPoolSize", QStringLiteral("OK"),
                                       twipsRect(1590, 2040, 1335, 375));
    connect(cmbSubmitPoolSize, &QPushButton::clicked, this, &frmOptions::submitPoolShape);

    setTabOrder(cmbPoolSize, cmbSubmitPoolSize);
}

void frmOptions::showCurrentShape()
{
    // The list selects nothing of itself: the box shows the shape in force,
    // or stays empty while none is chosen.
    cmbPoolSize->setCurrentIndex(-1);
    // Set after the index, because changing the index rewrites the edit text.
    cmbPoolSize->setEditText(QString::fromStdString(m_module.record.PoolShape.toText()));
}

// The text need not match a list entry, so the check is left to tw::submitPoolShape. On a refusal
// the window stays open with the text in place for correction.
void frmOptions::submitPoolShape()
{
    const std::string typed = cmbPoolSize->currentText().toStdString();
    if (const std::optional<Message> refusal = tw::submitPoolShape(typed, m_module)) {
        showMessage(*refusal, this);
        return;
    }
    close();
}

} // namespace tw::ui
