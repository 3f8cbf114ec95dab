// What the benchmarks of the log share: the median of their samples, the
// peak memory of the process, the answer to a modal window, and the wait
// for a widget's paint.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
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

// The process's peak resident memory (VmHWM), in KiB.
inline long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Answers the next modal window when it shows: `answer` is called with each
// modal window until it takes one.
inline void whenModal(std::function<bool(QWidget *)> answer)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && answer(modal)) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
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
