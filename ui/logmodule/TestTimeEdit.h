// The date and time of a test, in local time to the minute: in "Append to
// Log" for a test written down earlier, and in "Edit entry".
//
// A plain line of text in the form the log shows ("2024-06-01 09:15"),
// read only when the dialog is accepted: typed over, whole or in part, it
// is taken exactly as typed or refused by name, never guessed at section by
// section as a date-time spin box does. Tab leaves it in one step; Alt+Down
// (or F4, or its button) opens a calendar to pick the day from. A time in
// the future is refused, since no test can have been made then.
#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QString>

#include <optional>

class QAction;

namespace tw::ui {

// How far ahead of this computer's clock a time may be: the clock of the
// phone or watch the time was read from may run a few minutes fast.
inline constexpr int kFutureToleranceSeconds = 5 * 60;

// A test time as typed: "2024-06-01 09:15" (one-digit month, day and hour
// too) or its twelve digits "202406010915", read as local time.
struct TypedTestTime {
    std::optional<QDateTime> local;   // to the minute
    QString refusal;                  // why not, when there is none
};
TypedTestTime readTestTime(const QString &typed);

class TestTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TestTimeEdit(QWidget *parent = nullptr);

    // Shows `when`, whatever its time zone, in local time.
    void setTestedAt(const QDateTime &when);
    // The time typed, in UTC; while the user has not changed it, the time
    // it was set to, seconds and all. Invalid while it cannot be read.
    QDateTime testedAt() const;
    bool isChanged() const;

    // The local time typed, to the minute (invalid while it cannot be
    // read), and the same set from the program.
    QDateTime dateTime() const;
    void setDateTime(const QDateTime &local);

    // True when the time typed can be a test's; otherwise says why in a
    // box titled `title` and takes the focus back to be mended.
    bool checkTyped(const QString &title);

public slots:
    void showCalendar();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showTime(const QDateTime &local);

    QDateTime m_set;     // UTC, as given
    QDateTime m_shown;   // local, to the minute
    QAction *m_calendar = nullptr;
};

// The refusal of a time after `now` and its tolerance, naming the time as
// the field shows it; nullopt for a time that can be a test's.
std::optional<QString> futureTimeRefusal(const QDateTime &when,
                                         const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace tw::ui
