/*
 * Provides a text box that holds comments to a maximum length, and the dialog that asks for a
 * comment and the time of a test before it is logged. Typed keys, input methods and pasted text
 * reach the box by separate handlers, each measured against the same remaining room; what does not
 * fit is refused or cut, and a notice says so. A comment already over the limit is shown
 * read-only. The dialog shows the readings in read-only boxes and closes with OK only if the time
 * editor agrees.
 */
#include "ui/logmodule/CommentEdit.h"

#include "ui/logmodule/TestTimeEdit.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/WindowParts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tw::ui {

namespace {

// Display lines for a comment over the cap: a run this long without a line
// break is broken for the screen only.
constexpr int kDisplayRun = 1000;

// Existing line breaks start a new run, so only overlong stretches are broken. A run of 2500
// characters becomes lines of 1000, 1000 and 500.
QString brokenForDisplay(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / kDisplayRun + 1);
    int run = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            run = 0;
        } else if (++run > kDisplayRun && !ch.isLowSurrogate()) {
            // The break goes in before the current character, which then counts as the first of
            // the new run. A low surrogate is passed over, so the break waits one character and
            // does not split a pair.
            shown += QLatin1Char('\n');
            run = 1;
        }
        shown += ch;
    }
    return shown;
}

// The first `room` characters of `text`, never half a surrogate pair.
QString fitted(const QString &text, int room)
{
    if (text.size() <= room)
        return text;
    // A cut right after a high surrogate would leave half a character. With room for 5 and a pair
    // at positions 4 and 5, counted from 0, four characters are kept.
    if (room > 0 && text.at(room - 1).isHighSurrogate())
        --room;
    // The room may be negative; the result is then the empty text.
    return text.left(std::max(room, 0));
}

} // namespace

QString commentLimitText()
{
    // The English locale is named so that the number is grouped to match the English sentence,
    // whatever the system's settings.
    return QStringLiteral("A comment can be at most %1 characters long. The rest of what you "
                          "typed or pasted was not added.")
        .arg(QLocale(QLocale::English).toString(kCommentLimit));
}

CommentEdit::CommentEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("txtComment"));
    setAccessibleName(QStringLiteral("Comment"));
    setTabChangesFocus(true);
    // A word longer than the box still wraps, instead of scrolling sideways.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void CommentEdit::setComment(const QString &comment)
{
    // A comment of exactly the limit can still be edited.
    m_overLong = comment.size() > kCommentLimit;
    setReadOnly(m_overLong);
    if (!m_overLong) {
        setPlainText(comment);
        setAccessibleDescription({});
        return;
    }
    // The box now holds a copy with added line breaks, not the comment itself, so its text must
    // not be stored back. Being read-only keeps the user from editing that copy.
    setPlainText(brokenForDisplay(comment));
    setAccessibleDescription(overLongText());
    setToolTip(accessibleDescription());
}

QString CommentEdit::overLongText()
{
    return QStringLiteral("This comment is longer than %1 characters, from before comments had a "
                          "limit. It can be read, printed and exported, but not changed.")
        .arg(QLocale(QLocale::English).toString(kCommentLimit));
}

// What can still be put in. Selected text counts as free because an insertion replaces it: with 10
// characters left and 5 selected, 15 fit.
int CommentEdit::room() const
{
    return kCommentLimit - length() + int(textCursor().selectedText().size());
}

void CommentEdit::tellLimit()
{
    // Without a nested event loop: the edit goes on when the box is closed.
    if (m_telling)
        return;
    // Stays set until the notice is destroyed, so a key held down at the limit brings up one box
    // and not a pile of them.
    m_telling = true;
    QMessageBox *box = showNotice(m_overLong ? overLongText() : commentLimitText(),
                                  QStringLiteral("Comment"), this);
    connect(box, &QObject::destroyed, this, [this] { m_telling = false; });
}

void CommentEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Checked before anything else, so that Ctrl+Enter accepts even when the comment is full or
    // read-only. In the dialog the signal leads to accept().
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        emit acceptRequested();
        return;
    }
    // Enter is measured as the one line feed it adds, rather than by the key's own text.
    const QString adds = enter ? QStringLiteral("\n") : event->text();
    // Keys that add no printable text, such as Backspace or the arrows, and combinations with Ctrl
    // or Meta go to the base class unmeasured. Pasting is measured in insertFromMimeData()
    // instead.
    const bool typing = !adds.isEmpty() && (enter || adds.at(0).isPrint())
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // Typing into a comment over the cap says why nothing happens.
    if (typing && (m_overLong || (!isReadOnly() && int(adds.size()) > room()))) {
        tellLimit();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CommentEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && int(event->commitString().size()) > room()) {
        // The event cannot be shortened in place, so a new one is built with the same composition
        // text, attributes and replacement range and a commit text cut to fit.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(fitted(event->commitString(), room()), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        tellLimit();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool CommentEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Content without plain text, such as an image, is refused before the base class is asked.
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void CommentEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    const QString text = source->text();
    // Pasted and dropped text both arrive here. The part that fits is inserted as plain text over
    // the selection, which room() has already counted as free.
    const QString kept = fitted(text, room());
    // Inserting nothing would still delete the selection, so an empty rest is not inserted.
    if (!kept.isEmpty())
        textCursor().insertText(kept);
    ensureCursorVisible();
    // A shorter text means that something was cut, and the user is told after the insertion.
    if (kept.size() < text.size())
        tellLimit();
}

CommentDialog::CommentDialog(const ChemistryInputs &readings, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("logCommentDialog"));
    setWindowTitle(QStringLiteral("Append to Log"));
    setWindowModality(Qt::ApplicationModal);

    // The reading boxes are created before the time and comment editors, and Qt's tab order
    // follows creation. The focus is therefore set to the comment explicitly at the end.
    QLayout *shown = createReadings(readings);
    // Now, unless the test was written down earlier.
    auto *timeLabel = new QLabel(QStringLiteral("&Date and time of the test:"), this);
    timeLabel->setObjectName(QStringLiteral("lblTestedAt"));
    m_time = new TestTimeEdit(this);
    timeLabel->setBuddy(m_time);
    auto *label = new QLabel(QStringLiteral("Comment on this test (optional):"), this);
    label->setObjectName(QStringLiteral("lblComment"));
    m_edit = new CommentEdit(this);
    label->setBuddy(m_edit);
    m_buttons = addOkCancelButtons(this);
    // accept() is virtual, so Ctrl+Enter runs the override below and goes through the check of the
    // time as well.
    connect(m_edit, &CommentEdit::acceptRequested, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(shown);
    layout->addSpacing(layout->spacing());
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(m_time);
    timeRow->addStretch(1);
    layout->addLayout(timeRow);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_buttons);
    m_edit->setFocus();
}

// Returns a layout that has no parent yet; the constructor adds it to the dialog's own. The
// widgets belong to the dialog from the start.
QLayout *CommentDialog::createReadings(const ChemistryInputs &readings)
{
    auto *layout = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("The test to be added, as the Chemistry tab holds it:"), this);
    title->setObjectName(QStringLiteral("lblReadings"));
    layout->addWidget(title);
    // The tab's order and captions, and the units its boxes are read in.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    addReading(grid, 0, "txtpH", QStringLiteral("pH"), readings.ph, Reading::Ph);
    addReading(grid, 1, "txtTemp", QStringLiteral("Temp"), readings.temp, Reading::Temp);
    addReading(grid, 2, "txtTotAlk", QStringLiteral("Total Alkalinity"), readings.alkalinity, Reading::Alkalinity);
    addReading(grid, 3, "txtCalHd", QStringLiteral("Calcium hardness"), readings.calcium, Reading::Calcium);
    // Only readings "Calculate SI" can rate reach this box.
    QLineEdit *si = addReading(grid, 4, "txtSI", QStringLiteral("SI"), siFigure(readings).value_or(std::string()),
                               std::nullopt);
    si->setToolTip(QStringLiteral("The saturation index \"Calculate SI\" gives for these readings"));
    // The first column after those in use takes up the spare width, so the readings stay together
    // on the left when the dialog grows.
    grid->setColumnStretch(grid->columnCount(), 1);
    layout->addLayout(grid);
    auto *mend = new QLabel(QStringLiteral("To correct a reading, press Cancel and change it on the "
                                           "Chemistry tab."),
                            this);
    mend->setObjectName(QStringLiteral("lblMendReadings"));
    mend->setWordWrap(true);
    layout->addWidget(mend);
    return layout;
}

// Adds a caption with a read-only box below it and returns the box. Without a `reading`, as for
// SI, there is no unit and no reading description.
QLineEdit *CommentDialog::addReading(QGridLayout *grid, int column, const char *name, const QString &caption,
                                     const std::string &text, std::optional<Reading> reading)
{
    const QString unit = reading ? readingHint(*reading).unit : QString();
    auto *label = new QLabel(caption, this);
    // The first three letters of the name are dropped and replaced: "txtTotAlk" gives "lblTotAlk"
    // here and "lblUnitTotAlk" for the unit.
    label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
    auto *box = new QLineEdit(QString::fromStdString(text).trimmed(), this);   // as the log keeps it
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignHCenter);
    box->setAccessibleName(caption);
    if (reading)
        describeReadingBox(box, *reading);   // as on the tab
    // Room for the reading and a little more; a long one is still all there.
    const QFontMetrics metrics = box->fontMetrics();
    // At least five digits wide, so an empty or short reading does not shrink the box; two more
    // digits and 8 pixels are added below for the frame and some air.
    const int room = std::max(metrics.horizontalAdvance(box->text()), metrics.horizontalAdvance(QStringLiteral("00000")));
    box->setMinimumWidth(room + metrics.horizontalAdvance(QStringLiteral("00")) + 8);
    // A text too long for the box shows its beginning rather than its end.
    box->setCursorPosition(0);
    label->setBuddy(box);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(box);
    if (!unit.isEmpty()) {
        auto *unitLabel = new QLabel(unit, this);
        unitLabel->setObjectName(QStringLiteral("lblUnit") + QString::fromLatin1(name).mid(3));
        row->addWidget(unitLabel);
    }
    row->addStretch(1);
    // Each reading takes two grid columns, one for the box and one for the gap: reading 3 sits in
    // column 6 with its gap in column 7.
    const int at = column * 2;   // with a gap after each
    grid->addWidget(label, 0, at);
    grid->addLayout(row, 1, at);
    grid->setColumnMinimumWidth(at + 1, 12);
    return box;
}

QDateTime CommentDialog::testedAt() const
{
    return m_time->testedAt();
}

void CommentDialog::setTestedAt(const QDateTime &when)
{
    m_time->setTestedAt(when);
}

bool CommentDialog::timeChanged() const
{
    return m_time->isChanged();
}

// The dialog stays open when the time editor does not accept what was typed, so testedAt() is not
// read from an accepted dialog before that check has passed.
void CommentDialog::accept()
{
    if (m_time->checkTyped(windowTitle()))
        QDialog::accept();
}

} // namespace tw::ui
