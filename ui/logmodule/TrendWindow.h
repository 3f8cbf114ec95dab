// The trend window: pH, temperature, calcium hardness, total alkalinity and
// the saturation index of the test log over time, one small chart each on a
// shared time axis.
// Pointing at a point, clicking it or stepping to it with the arrow keys
// tells its date, reading and comment.
#pragma once

#include "ui/logmodule/TrendData.h"

#include "log/LogTypes.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tw::ui {

class TrendChartView;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // The entry behind a point, its texts whole; nullopt if it is gone.
    using EntryLookup = std::function<std::optional<LogEntry>(qint64 id)>;

    TrendWindow(TrendData data, EntryLookup lookup);

    // Draws the window afresh for the log as it is now.
    void setData(TrendData data);
    std::vector<TrendChartView *> charts() const { return m_charts; }

private slots:
    void showTip(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample, const QPoint &globalPos);
    void hideTip();
    void showChoice(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample);

private:
    void buildFrame();
    void fitToScreen();
    void buildContent();
    void addShortage(const QString &sentence);
    void addCharts();
    std::optional<QString> describe(TrendReading reading, const TrendSample &sample);

    TrendData m_data;
    EntryLookup m_lookup;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_pointLabel = nullptr;
    std::vector<TrendChartView *> m_charts;
};

} // namespace tw::ui
