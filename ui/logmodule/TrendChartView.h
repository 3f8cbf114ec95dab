// One reading's chart in the trend window: it holds the points it plots,
// finds the one under the pointer by binary search on time, and lets the
// keyboard step through them. It says what the user points at or chooses;
// the window words it.
#pragma once

#include "ui/logmodule/TrendChart.h"

#include <QChartView>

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

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TrendReading m_reading;
    std::vector<TrendSample> m_samples;
    int m_chosen = -1;
    int m_pointed = -1;
};

} // namespace tw::ui
