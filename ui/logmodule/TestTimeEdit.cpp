/*
 * Turns typed dates and times into values, or into a refusal worded for the user, and builds the
 * log's date fields on that. The shared base field has the calendar button, its keys and the
 * popup; the two fields derived from it supply the day the calendar opens on and take the day
 * picked. The field for a test's time shows local minutes but hands out UTC, and keeps the exact
 * time it was given until the user changes it. The field for a day keeps the last readable day
 * beside the text and signals when editing ends.
 */
#include "ui/logmodule/TestTimeEdit.h"

#include "ui/shared/MessageBox.h"

#include "log/LogTypes.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>

namespace tw::ui {

namespace {

// Seconds are not shown, which is why the time field keeps the exact time separately.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// The days a day field takes: the day after the last must still be a date.
const QDate kFirstDay(1900, 1, 1);
const QDate kLastDay(9999, 12, 30);
const QString kExample = QStringLiteral("2024-06-01 09:15");

// Takes the date, hour and minute as they read, so the argument must already be local time.
// 09:15:42 becomes 09:15:00, the same value that reading the shown text back gives, so the two can
// be compared.
QDateTime toTheMinute(const QDateTime &local)
{
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

// A page of a calendar in the text's colour, so that it shows on a dark
// palette as on a light one.
QIcon calendarIcon(const QColor &ink)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2));
    painter.drawRoundedRect(QRectF(4, 6, 24, 22), 2, 2);
    painter.fillRect(QRectF(4, 6, 24, 6), ink);
    painter.drawLine(QPointF(10, 3), QPointF(10, 8));
    painter.drawLine(QPointF(22, 3), QPointF(22, 8));
    // Two rows of four squares for the days. The columns start at 7, 12.5, 18 and 23.5, so the
    // last ends at 26.5, inside the page's right edge at 28.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            painter.fillRect(QRectF(7 + col * 5.5, 15 + row * 6, 3, 3), ink);
    return QIcon(pixmap);
}

// The calendar the field opens: Enter or a click picks the day, Esc closes.
class CalendarPopup : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // showCalendar has the popup deleted on closing, so it is not used after this, and the
            // key goes no further.
            close();
            return;
        }
        QCalendarWidget::keyPressEvent(event);
    }
};

} // namespace

// Gives back either a local time or a refusal to show the user. Whether the time lies in the
// future is not judged here; checkTyped does that.
TypedTestTime readTestTime(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {std::nullopt, QStringLiteral("Please type the date and time of the test, for example %1.")
                                  .arg(kExample)};
    // Takes single digits for the month, day and hour, so "2024-6-1 9:15" is read too, with a
    // space or a T between. The minutes need two digits.
    static const QRegularExpression shown(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+|T)(\\d{1,2}):(\\d{2})$"));
    // The same without separators, as in "20240601 0915" or "202406010915". Its five groups stand
    // in the same order as above, so both patterns are read by the same lines.
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})\\s*(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch match = shown.match(text);
    if (!match.hasMatch())
        match = digits.match(text);
    QDate date;
    QTime time;
    if (match.hasMatch()) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt());
    }
    // Also catches text that fits a pattern but names no real date or time, such as 2024-02-30 or
    // 24:00.
    if (!date.isValid() || !time.isValid())
        return {std::nullopt,
                QStringLiteral("The date and time of the test, \"%1\", cannot be read. Please type them "
                               "as the field shows them: the year, the month and the day, then the hour "
                               "and the minutes, for example %2.")
                    .arg(text, kExample)};
    // A time the clocks skipped would silently become another.
    const QDateTime local(date, time);
    // Where the clocks go from 02:00 to 03:00, 02:30 does not exist. Qt may call it invalid or
    // move it, to 03:30 for instance, so both the validity and the values read back are checked.
    if (!local.isValid() || local.date() != date || local.time() != time)
        return {std::nullopt,
                QStringLiteral("%1 did not happen on this computer's clock: the clocks were put forward "
                               "at that time. Please check the date and time of the test.")
                    .arg(text)};
    return {local, {}};
}

// Reads a day in the same two forms as the time, but with nothing after it. The refusal opens with
// `what`, so it tells the user which field is meant.
TypedDay readDay(const QString &typed, const QString &what)
{
    static const QRegularExpression shown(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString text = typed.trimmed();
    QRegularExpressionMatch match = shown.match(text);
    if (!match.hasMatch())
        match = digits.match(text);
    const QDate day = match.hasMatch()
        ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
        : QDate();
    if (!day.isValid())
        return {std::nullopt, QStringLiteral("%1, \"%2\", cannot be read. Please type it as the year, the "
                                             "month and the day, for example 2024-06-01.")
                                  .arg(what, text)};
    // Checked after validity, so a real day outside the range, such as 1899-12-31, gets a message
    // naming the limits and not one saying it cannot be read.
    if (day < kFirstDay || day > kLastDay)
        return {std::nullopt, QStringLiteral("%1, %2, is outside the days Tidewell can show (%3 to %4).")
                                  .arg(what, text, kFirstDay.toString(Qt::ISODate), kLastDay.toString(Qt::ISODate))};
    return {day, {}};
}

DateTextEdit::DateTextEdit(QWidget *parent) : QLineEdit(parent)
{
    // The icon is drawn in the text colour of the moment; changeEvent draws it again when the
    // palette changes.
    m_calendar = addAction(calendarIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    m_calendar->setObjectName(QStringLiteral("actCalendar"));
    m_calendar->setText(QStringLiteral("Choose the day from a calendar"));
    m_calendar->setToolTip(QStringLiteral("Choose the day from a calendar (Alt+Down)"));
    connect(m_calendar, &QAction::triggered, this, &DateTextEdit::showCalendar);
}

void DateTextEdit::showText(const QString &text)
{
    setText(text);
    // The next keys typed replace it all, as when the focus comes by Tab.
    selectAll();
}

TestTimeEdit::TestTimeEdit(QWidget *parent) : DateTextEdit(parent)
{
    setObjectName(QStringLiteral("dtpTestedAt"));
    setAccessibleName(QStringLiteral("Date and time of the test"));
    const QString form = QStringLiteral("Year-month-day and time, for example %1. Alt+Down opens a calendar.")
                             .arg(kExample);
    setAccessibleDescription(form);
    setToolTip(form);
    // As wide as its text, and the button.
    const QFontMetrics metrics = fontMetrics();
    // The two extra zeros leave some room after the text, twice the font height makes room for the
    // calendar button, and the 8 pixels allow for the frame.
    setMinimumWidth(metrics.horizontalAdvance(kExample + QStringLiteral("00")) + 2 * metrics.height() + 8);
    // Starts at the present moment, which counts as unchanged until the user types another.
    setTestedAt(QDateTime::currentDateTimeUtc());
}

// Keeps the time twice: exactly, in UTC, to be handed back, and as the local minute shown, to tell
// whether the user changed it.
void TestTimeEdit::setTestedAt(const QDateTime &when)
{
    m_set = when.toUTC();
    m_shown = toTheMinute(when.toLocalTime());
    showTime(m_shown);
}

void TestTimeEdit::showTime(const QDateTime &local)
{
    showText(local.toString(kFormat));
}

// Gives a null QDateTime when the text cannot be read.
QDateTime TestTimeEdit::dateTime() const
{
    return readTestTime(text()).local.value_or(QDateTime());
}

// Changes only the text, as typing would. The time set before stays, so a different minute put in
// here counts as a change.
void TestTimeEdit::setDateTime(const QDateTime &local)
{
    showTime(toTheMinute(local.toLocalTime()));
}

// Compares values, not text: "2024-6-1 9:15" typed over "2024-06-01 09:15" is no change.
// Unreadable text is one, because it reads as null.
bool TestTimeEdit::isChanged() const
{
    return dateTime() != m_shown;
}

// An unchanged time comes back with its seconds. Set to 09:15:42, the field gives 09:15:42; typed
// as 09:16 it gives 09:16:00, and typed back to 09:15 it gives 09:15:42 again. All are in UTC, and
// unreadable text gives a null value.
QDateTime TestTimeEdit::testedAt() const
{
    if (!isChanged())
        return m_set;
    const QDateTime typed = dateTime();
    return typed.isValid() ? typed.toUTC() : QDateTime();
}

// Returns true when the time may be used. Otherwise it shows the reason and returns false, with
// the text selected for typing again.
bool TestTimeEdit::checkTyped(const QString &title)
{
    // A time left as it was is never refused, even one a wrong clock once
    // put ahead.
    if (!isChanged())
        return true;
    const TypedTestTime typed = readTestTime(text());
    std::optional<QString> refusal;
    if (!typed.local)
        refusal = typed.refusal;
    else
        refusal = futureTimeRefusal(typed.local->toUTC());
    if (!refusal)
        return true;
    // The message runs an event loop in which this field may be destroyed, so its members are used
    // only while the pointer still holds.
    const QPointer<TestTimeEdit> alive(this);
    if (showMessage(*refusal, title, Message::Icon::None, window()) != Answer::Gone && alive) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
    return false;
}

// Falls back to the day last set when the text cannot be read, so the calendar opens on a real
// day.
QDate TestTimeEdit::calendarDay() const
{
    const QDateTime typed = dateTime();
    return (typed.isValid() ? typed : m_shown).date();
}

void TestTimeEdit::pickDay(QDate day)
{
    // The day changes; the time typed stays.
    const QDateTime typed = dateTime();
    // Unreadable text has no time to keep, so the time last set is used. With "2024-06-01 09:15"
    // in the field, picking the 3rd gives "2024-06-03 09:15".
    showTime(QDateTime(day, (typed.isValid() ? typed : m_shown).time()));
}

DayEdit::DayEdit(const QString &what, QDate day, QWidget *parent)
    : DateTextEdit(parent), m_what(what), m_day(day)
{
    const QString form = QStringLiteral("Year-month-day, for example 2024-06-01. The up and down arrow keys "
                                        "step a day; Alt+Down opens a calendar.");
    setAccessibleDescription(form);
    setToolTip(form);
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000-00-0000")) + 2 * metrics.height() + 8);
    setMaximumWidth(minimumWidth() + metrics.height());
    setDate(m_day);
    // Connected after the first day is shown. The signal comes on Enter and when the focus leaves,
    // not at each key.
    connect(this, &QLineEdit::editingFinished, this, &DayEdit::takeTyped);
}

// Sends no dayChanged: a day set by the program is not reported back to it. Days picked by the
// user go through pickDay, which does.
void DayEdit::setDate(QDate day)
{
    m_day = day;
    // Selected only when the focus comes: beside a field that has it, a
    // selection would look like a second focus.
    setText(day.toString(Qt::ISODate));
}

// Reads the text as it stands, so until editing ends it may differ from m_day or be a refusal.
TypedDay DayEdit::typed() const
{
    return readDay(text(), m_what);
}

void DayEdit::pickDay(QDate day)
{
    setDate(day);
    selectAll();
    emit dayChanged(day);
}

void DayEdit::takeTyped()
{
    // An unreadable day is told too: whoever shows the days says why.
    const std::optional<QDate> day = typed().day;
    // Leaving the field after Enter ends the editing a second time; the same day is then not
    // signalled again.
    if (day && *day == m_day)
        return;
    if (day)
        m_day = *day;
    // When the text is unreadable this carries the last readable day, so a receiver has to ask
    // typed() to learn of the refusal.
    emit dayChanged(m_day);
}

void DayEdit::keyPressEvent(QKeyEvent *event)
{
    // With Alt held the arrows are left to the base class, where Alt+Down opens the calendar.
    const bool step = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && !(event->modifiers() & Qt::AltModifier);
    if (!step) {
        DateTextEdit::keyPressEvent(event);
        return;
    }
    // Steps from the day typed, even before editing ends, or from the last readable day. Up on
    // 2024-12-31 gives 2025-01-01; a step past the first or last day does nothing.
    const QDate from = typed().day.value_or(m_day);
    const QDate day = from.addDays(event->key() == Qt::Key_Up ? 1 : -1);
    if (day >= kFirstDay && day <= kLastDay)
        pickDay(day);
}

void DateTextEdit::focusInEvent(QFocusEvent *event)
{
    // QLineEdit already selects the text by itself for Tab and for a mnemonic, so only focus given
    // by the program needs the selection below.
    QLineEdit::focusInEvent(event);
    // Typed over whole when the keyboard or the program brings the focus
    // (Tab, a mnemonic, a dialog opening on it); a click puts the cursor
    // where it points, and coming back to the window keeps what was there.
    if (event->reason() == Qt::OtherFocusReason)
        selectAll();
}

void DateTextEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_calendar)
        m_calendar->setIcon(calendarIcon(palette().color(QPalette::Text)));
}

void DateTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    // F4 counts only without modifiers, so that Alt+F4 still reaches the window.
    if (altDown || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateTextEdit::showCalendar()
{
    auto *calendar = new CalendarPopup(this);
    calendar->setObjectName(QStringLiteral("calDay"));
    calendar->setAccessibleName(QStringLiteral("Calendar: ") + accessibleName());
    // Makes the child a window of its own that closes on a click outside it; together with the
    // next line, each opening makes a new calendar and each closing deletes it.
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setDateRange(kFirstDay, kLastDay);
    calendar->setSelectedDate(calendarDay());
    // Serves both a click and Enter. The day is taken before the popup closes, and the calendar
    // pointer is good because only a living calendar can send these signals.
    const auto pick = [this, calendar](QDate day) {
        pickDay(day);
        calendar->close();
    };
    connect(calendar, &QCalendarWidget::activated, this, pick);
    connect(calendar, &QCalendarWidget::clicked, this, pick);
    // The size must be settled here, since the position below is worked out from the calendar's
    // width and height.
    calendar->adjustSize();
    // Below the field, or above it where the screen ends.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // With a field from 900 to 924 on a screen ending at 1039, a calendar 200 high would reach
        // 1124, so it goes above, at 700.
        if (at.y() + calendar->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - calendar->height());
        // Keeps the calendar within the screen's sides. The inner max covers a calendar wider than
        // the screen: std::clamp needs its upper limit to be no less than the lower.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - calendar->width())));
    }
    calendar->move(at);
    calendar->show();
    // The keyboard goes to the calendar at once, so the arrow keys and Enter work without a click.
    calendar->setFocus(Qt::PopupFocusReason);
}

// No value means the time is accepted. A time ahead of now by exactly the tolerance still passes.
// The comparison is between instants, so UTC and local values can be mixed.
std::optional<QString> futureTimeRefusal(const QDateTime &when, const QDateTime &now)
{
    if (when <= now.addSecs(kFutureToleranceSeconds))
        return std::nullopt;
    return QStringLiteral("The date and time of the test, %1, are later than now (%2). A test "
                          "cannot have been made in the future: please enter the date and time "
                          "at which the water was tested.")
        .arg(localTestTime(when), localTestTime(now));
}

} // namespace tw::ui
