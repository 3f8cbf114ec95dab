// Keeps an open log window on the log as it is while other Tidewells change
// it (an append, an edit, a restore in another window): about once a second,
// and whenever the window is activated, it takes the log's change mark
// (TestLog::changeMark: SQLite's data_version and the file's identity, a
// look at shared memory and one stat, whatever the log's size) and, when it
// moved, has the window show the log afresh.
#pragma once

#include "log/TestLog.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace tw::ui {

class LogFollower final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    // `showAfresh` shows the log as it is now; false when the window cannot
    // at this moment (a comment being typed in place), to be asked again.
    LogFollower(TestLog &log, QWidget *window, std::function<bool()> showAfresh);

    // Looks now; true when the log had changed.
    bool checkNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TestLog &m_log;
    std::function<bool()> m_showAfresh;
    QTimer m_timer;
    std::optional<TestLog::ChangeMark> m_mark;
};

} // namespace tw::ui
