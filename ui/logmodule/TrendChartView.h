// One reading's chart in the trend window: it holds the points it plots,
// finds the one under the pointer by binary search on time, and lets the
// keyboard step through them. It says what the user points at or chooses,
// and how the user zooms and pans (the wheel, a drag, + and −, Shift with
// the arrow keys, 0 for the whole range); the window words the one and
// moves every chart's time axis alike for the other.
#pragma once

#include "ui/logmodule/TrendChart.h"

#include <QChartView>

#include <optional>

namespace tw::ui {

class TrendChartView : public QChartView {
    Q_OBJECT
public:
    TrendChartView(TrendReading reading, const TrendSeries &series, const TrendTimeRange &range,
                   bool timeLabels, QWidget *parent = nullptr);

    TrendReading reading() const { return m_reading; }
    const std::vector<TrendSample> &samples() const { return m_samples; }
    // The chosen point's index, or -1.
    int chosen() const { return m_chosen; }
    // The point within reach of `pos` (viewport pixels), or -1.
    int sampleNear(const QPoint &pos) const;
    // Where a point is drawn, in viewport pixels.
    QPoint positionOf(int index) const;

public slots:
    void choose(int index);
    void clearChoice();

signals:
    void pointedAt(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample, const QPoint &globalPos);
    void pointedAway();
    void sampleChosen(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample);
    // The time shown to become `factor` times as long, `anchorMs` staying
    // where it is on screen.
    void zoomRequested(double factor, double anchorMs);
    // The time shown to move later by `deltaMs` (earlier when negative).
    void panRequested(double deltaMs);
    void wholeRangeRequested();
    // A point stepped to with the keys, to be brought into sight.
    void followRequested(qint64 timeMs);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The time at a viewport position, and at the plot's centre.
    double timeAt(const QPointF &pos) const;
    double centreTime() const;
    // The time the plot area shows, in ms.
    double shownSpan() const;
    bool zoomOrPanKey(QKeyEvent *event);

    TrendReading m_reading;
    std::vector<TrendSample> m_samples;
    int m_chosen = -1;
    int m_pointed = -1;
    // A drag under way: where the pointer was last, and whether it has
    // moved far enough to be a drag rather than a click.
    std::optional<QPointF> m_dragFrom;
    bool m_dragging = false;
};

} // namespace tw::ui
