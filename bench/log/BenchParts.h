// What the log benchmarks share: the median of their samples, and a spy that
// tells when a widget has been painted.
#pragma once

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <vector>

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct PaintSpy : QObject {
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};
