// The trend window: pH, temperature, calcium hardness and total alkalinity
// of the test log over time, one small chart each on a shared time axis.
#pragma once

#include "ui/log/TrendChart.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tw::ui {

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrendWindow(std::vector<TrendPoint> points);

    // Draws the window afresh for another set of entries.
    void setPoints(std::vector<TrendPoint> points);

private:
    void buildFrame();
    void buildContent();
    void addShortage(const QString &sentence);
    void addCharts();
    void showSample(TrendReading reading, const TrendSample &sample);

    std::vector<TrendPoint> m_points;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_pointLabel = nullptr;
};

} // namespace tw::ui
