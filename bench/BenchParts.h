// What the log benchmarks share: the median of their samples, and the wait
// for a widget's paint.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processes events until `done` holds after a paint of `widget`; the
// milliseconds since `timer` started.
inline double untilPainted(QWidget *widget, const QElapsedTimer &timer, const std::function<bool()> &done)
{
    struct PaintSpy : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } spy;
    widget->installEventFilter(&spy);
    widget->update();
    while (!(spy.painted && done())) {
        spy.painted = spy.painted && done();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    widget->removeEventFilter(&spy);
    return timer.nsecsElapsed() / 1e6;
}
