// Which tests a whole-log view shows: "All tests", or "Tests from" a first
// "to" a last day of the user's calendar. One row of controls, shared by
// the print preview and the trend window so that both choose alike.
//
// The days offered are the log's first and last; a day that cannot be read,
// or a first day after the last, is said in the row's note and chooses
// nothing. Typed days count once finished (Enter, Tab), and days stepped
// with the arrow keys once they rest, so a view is not redrawn for every
// day passed on the way.
#pragma once

#include "ui/logmodule/LogReport.h"

#include <QWidget>

#include <optional>

class QLabel;
class QRadioButton;
class QTimer;

namespace tw::ui {

class DayEdit;

class DaysChoice : public QWidget {
    Q_OBJECT
public:
    // `logDays`: the days of the log's first and last tests (null dates: no
    // tests, so only every test can be chosen); `canChoose`: whether days
    // can be chosen at all.
    DaysChoice(const LogDays &logDays, const std::optional<LogDays> &chosen, bool canChoose,
               QWidget *parent);

    // The days chosen (none: every test); false when they make no sense.
    bool chosenDays(std::optional<LogDays> &days) const;
    // Chooses `days` (none: every test), as the user would, and says so.
    void choose(const std::optional<LogDays> &days);
    // The log has other days now; offered while every test is chosen.
    void setLogDays(const LogDays &logDays);

signals:
    // A day was changed, before it rests.
    void edited();
    // The choice changed: the radio buttons at once, the days once they rest.
    void changed();

private:
    // Why the days typed choose nothing (`days` then may be unset).
    std::optional<QString> problem(std::optional<LogDays> &days) const;
    void tellChange();

    bool m_allowed = false;
    bool m_canChoose = false;
    QRadioButton *m_allTests = nullptr;
    QRadioButton *m_someDays = nullptr;
    DayEdit *m_firstDay = nullptr;
    DayEdit *m_lastDay = nullptr;
    QLabel *m_note = nullptr;
    QTimer *m_rest = nullptr;
};

} // namespace tw::ui
