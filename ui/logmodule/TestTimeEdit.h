// The fields a date is typed into in the log's dialogs: the date and time
// of a test (in "Append to Log" for a test written down earlier, and in
// "Edit entry"), and a day of tests (the days a report or the trend charts
// show).
//
// Each is a plain line of text in the form the log shows ("2024-06-01
// 09:15", "2024-06-01"), read as a whole: typed over, whole or in part, it
// is taken exactly as typed or refused by name, never guessed at section by
// section as a date-time spin box does. Tab leaves it in one step; Alt+Down
// (or F4, or its button) opens a calendar to pick the day from.
#pragma once

#include "core/EntryRules.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QString>

#include <optional>

class QAction;

namespace tw::ui {

inline constexpr int kFutureToleranceSeconds = int(tw::kFutureToleranceSeconds);

// A test time as typed: "2024-06-01 09:15" (one-digit month, day and hour
// too) or its twelve digits "202406010915", read as local time.
struct TypedTestTime {
    std::optional<QDateTime> local;   // to the minute
    QString refusal;                  // why not, when there is none
};
TypedTestTime readTestTime(const QString &typed);

// A day as typed: "2024-06-01" (one-digit month and day too) or "20240601".
// `what` names the field in the refusal ("The first day").
struct TypedDay {
    std::optional<QDate> day;
    QString refusal;
};
TypedDay readDay(const QString &typed, const QString &what);

// What the two fields share: the whole text selected when the keyboard or
// the program brings the focus, and the calendar.
class DateTextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateTextEdit(QWidget *parent = nullptr);

public slots:
    void showCalendar();

protected:
    // The day the calendar opens on, and what picking one does.
    virtual QDate calendarDay() const = 0;
    virtual void pickDay(QDate day) = 0;
    // Shows `text`, all of it selected: the next keys typed replace it.
    void showText(const QString &text);

    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *m_calendar = nullptr;
};

class TestTimeEdit : public DateTextEdit {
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
    // box titled `title` and takes the focus back to be mended. A time in
    // the future is refused, since no test can have been made then.
    bool checkTyped(const QString &title);

protected:
    QDate calendarDay() const override;
    void pickDay(QDate day) override;

private:
    void showTime(const QDateTime &local);

    QDateTime m_set;     // UTC, as given
    QDateTime m_shown;   // local, to the minute
};

// A day of tests, from 1900-01-01 to 9999-12-30 (the day after it must
// still be a date). dayChanged() says when the user has finished typing
// another day (Enter, or the focus leaving) or picked one.
class DayEdit : public DateTextEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate)
public:
    // `what` names it in a refusal: "The first day".
    DayEdit(const QString &what, QDate day, QWidget *parent = nullptr);

    // The day shown last that could be read.
    QDate date() const { return m_day; }
    void setDate(QDate day);
    // The day typed, or why it cannot be read.
    TypedDay typed() const;

signals:
    void dayChanged(QDate day);

protected:
    QDate calendarDay() const override { return m_day; }
    void pickDay(QDate day) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takeTyped();

    QString m_what;
    QDate m_day;
};

// The refusal of a time after `now` and its tolerance, naming the time as
// the field shows it; nullopt for a time that can be a test's.
std::optional<QString> futureTimeRefusal(const QDateTime &when,
                                         const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace tw::ui
