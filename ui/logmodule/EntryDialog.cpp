/*
 * Shows one log entry in a form and hands the edited entry to the caller's m_save. The constructor
 * fills the boxes from m_entry, entry() puts a LogEntry together from m_entry and the boxes, and
 * accept() checks it, saves it and closes the dialog. Enter in a reading and acceptRequested from
 * the comment both lead to accept(); a refusal or a failed save leaves the dialog open with what
 * was typed.
 */
#include "ui/logmodule/EntryDialog.h"

#include "ui/logmodule/CommentEdit.h"
#include "ui/logmodule/TestTimeEdit.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/ReadingHints.h"
#include "ui/shared/WindowParts.h"

#include "core/Chemistry.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw::ui {

namespace {
const QString kTitle = QStringLiteral("Edit entry");
}

EntryDialog::EntryDialog(const LogEntry &entry, Save save, QWidget *parent)
    : QDialog(parent), m_entry(entry), m_save(std::move(save))
{
    setObjectName(QStringLiteral("logEntryDialog"));
    setWindowTitle(kTitle);
    setWindowModality(Qt::ApplicationModal);
    // The fields come first: createFields() makes the layout that createButtons() adds to, and
    // m_time, which takes the focus.
    createFields();
    createButtons();
    m_time->setFocus();
}

// The caption's & marks the shortcut key and is dropped from the accessible name: "Total
// &Alkalinity" is spoken as "Total Alkalinity". m_form must exist by now.
QLineEdit *EntryDialog::addReading(const char *name, const QString &caption, Reading reading,
                                   const QString &text)
{
    auto *box = new QLineEdit(text, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    describeReadingBox(box, reading);
    // Enter in a reading is OK, as in a form; the comment keeps it for lines.
    connect(box, &QLineEdit::returnPressed, this, &EntryDialog::accept);
    box->setAlignment(Qt::AlignHCenter);
    m_form->addRow(caption + QLatin1Char(':'), box);
    return box;
}

void EntryDialog::createFields()
{
    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    m_time = new TestTimeEdit(this);
    m_time->setTestedAt(m_entry.testedAt);
    m_form->addRow(QStringLiteral("&Date and time:"), m_time);
    // The Chemistry tab's order and captions, which the refusals name.
    const LogReadings &r = m_entry.readings;
    // The boxes sit in fields matching those of the entry's readings, so entry() can convert them
    // all in one call.
    m_readings.ph = addReading("txtpH", QStringLiteral("p&H"), Reading::Ph, r.ph);
    m_readings.temp = addReading("txtTemp", QStringLiteral("&Temp"), Reading::Temp, r.temp);
    m_readings.alkalinity = addReading("txtTotAlk", QStringLiteral("Total &Alkalinity"),
                                       Reading::Alkalinity, r.alkalinity);
    m_readings.calcium = addReading("txtCalHd", QStringLiteral("Calcium &hardness"), Reading::Calcium,
                                    r.calcium);

    m_comment = new CommentEdit(this);
    m_comment->setComment(m_entry.comment);
    connect(m_comment, &CommentEdit::acceptRequested, this, &EntryDialog::accept);
    m_form->addRow(QStringLiteral("&Comment:"), m_comment);
}

void EntryDialog::createButtons()
{
    m_buttons = addOkCancelButtons(this);
    layout()->addWidget(m_buttons);
}

LogEntry EntryDialog::entry() const
{
    // Starting from a copy carries over whatever the form doesn't show.
    LogEntry e = m_entry;
    e.testedAt = m_time->testedAt();
    e.readings = convertReadings(m_readings, &QLineEdit::text);
    // One over the cap is shown broken into lines, and cannot be changed.
    e.comment = m_comment->isOverLong() ? m_entry.comment : m_comment->toPlainText();
    e.commentComplete = true;
    return e;
}

void EntryDialog::accept()
{
    // m_save gets this dialog as an argument, and the dialog may be gone when it returns; `alive`
    // is then null and no member may be touched.
    const QPointer<EntryDialog> alive(this);
    // Read once, so the readings checked are the ones saved.
    const LogEntry changed = entry();
    // The checks of "Append to Log", with its messages.
    if (const auto refusal = checkReadings(convertReadings(changed.readings, &QString::toStdString))) {
        showMessage(*refusal, this);
        return;
    }
    if (!m_time->checkTyped(kTitle))
        return;
    // The order matters: `alive` is tested only after m_save has run. On false the dialog stays
    // open for another try.
    if (!m_save(changed, this) || !alive)
        return;
    QDialog::accept();
}

} // namespace tw::ui
