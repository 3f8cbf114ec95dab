#include "ui/logmodule/LogFollower.h"

#include <QEvent>
#include <QWidget>

namespace tw::ui {

LogFollower::LogFollower(TestLog &log, QWidget *window, std::function<bool()> showAfresh)
    : QObject(window), m_log(log), m_showAfresh(std::move(showAfresh))
{
    // The list was read just now: what it shows is of this mark or later.
    if (const auto mark = m_log.changeMark(); mark.ok())
        m_mark = mark.value;
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LogFollower::checkNow);
    m_timer.start();
    window->installEventFilter(this);
}

bool LogFollower::checkNow()
{
    // A log that cannot be read says so once, when the list reads it.
    const LogResult<TestLog::ChangeMark> mark = m_log.changeMark();
    if (!mark.ok() || mark.value == m_mark)
        return false;
    // Taken before the list reads the log: a change made meanwhile moves
    // the mark again, and is shown at the next look.
    const std::optional<TestLog::ChangeMark> was = std::exchange(m_mark, mark.value);
    if (!m_showAfresh()) {
        m_mark = was;
        return false;
    }
    return true;
}

bool LogFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        checkNow();
    return QObject::eventFilter(watched, event);
}

} // namespace tw::ui
