// The trend window: pH, temperature, calcium hardness, total alkalinity and
// the saturation index of the test log over time, one small chart each on a
// shared time axis.
// Pointing at a point, clicking it or stepping to it with the arrow keys
// tells its date, reading and comment.
// Above the charts, the tests they show: all of them, or those from one day
// to another (as the printed report chooses them), with quick choices of
// the last 30 days, this season and the last 12 months; the choice stays
// while the window is open. Within it the charts zoom and pan together (the
// wheel, a drag, the keys, the buttons), their date ticks following.
// On a low screen the charts scroll, so that the window fits its room.
#pragma once

#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/TrendChart.h"
#include "ui/logmodule/TrendData.h"

#include "log/LogTypes.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tw::ui {

class DaysChoice;
class TrendChartView;

// The days of "This season" in a log: from the first test after its last
// break of more than six weeks without tests (at most twelve months before
// `today`) to `today`, or to the season's last test if it has ended.
// Nothing for a log without tests.
std::optional<LogDays> seasonOf(const TrendData &all, QDate today);

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // The entry behind a point, its texts whole; nullopt if it is gone.
    using EntryLookup = std::function<std::optional<LogEntry>(qint64 id)>;
    // The charts' data for the tests of some days (none: all the tests).
    using DaysLoader = std::function<LogResult<TrendData>(const std::optional<LogDays> &days)>;

    // `data` is of all the tests; without a loader only they can be shown.
    TrendWindow(TrendData data, EntryLookup lookup, DaysLoader loader = {});

    // Draws the window afresh for the log as it is now (`data`: all of its
    // tests), keeping the days chosen.
    void setData(TrendData data);
    std::vector<TrendChartView *> charts() const { return m_charts; }

    // The days the charts show (none: all the tests), the time their axes
    // span for them, and the part of it shown now.
    std::optional<LogDays> chosenDays() const { return m_days; }
    TrendTimeRange fullRange() const { return m_full; }
    TrendTimeRange shownRange() const { return m_shown; }

public slots:
    void zoomBy(double factor, double anchorMs);
    void panBy(double deltaMs);
    void showWholeRange();

private slots:
    void showTip(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample, const QPoint &globalPos);
    void hideTip();
    void showChoice(tw::ui::TrendReading reading, const tw::ui::TrendSample &sample);
    void follow(qint64 timeMs);
    // Shows the tests the controls now choose.
    void chooseTests();

private:
    void buildFrame();
    void createTestChoice();
    void createChartArea();
    // Scrolls a chart into view, the whole of it.
    void keepInView(QWidget *chart);
    QLayout *createQuickChoices();
    void fitToScreen();
    void buildContent();
    // The content built afresh for m_data.
    void redraw();
    void addShortage(const QString &sentence);
    void addCharts();
    void showShownRange(const TrendTimeRange &range);
    // The choice's data: all tests, or loaded for the days.
    bool load(const std::optional<LogDays> &days);
    void updateControls();
    std::optional<QString> describe(TrendReading reading, const TrendSample &sample);

    TrendData m_all;    // every test: the log's days and its season
    TrendData m_data;   // the tests chosen
    EntryLookup m_lookup;
    DaysLoader m_loader;
    std::optional<LogDays> m_days;
    TrendTimeRange m_full;
    TrendTimeRange m_shown;

    QVBoxLayout *m_layout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;   // the charts, in m_scroll
    QLabel *m_pointLabel = nullptr;
    std::vector<TrendChartView *> m_charts;
    DaysChoice *m_choice = nullptr;
    QPushButton *m_last30 = nullptr;
    QPushButton *m_season = nullptr;
    QPushButton *m_last12 = nullptr;
    QPushButton *m_zoomIn = nullptr;
    QPushButton *m_zoomOut = nullptr;
    QPushButton *m_whole = nullptr;
};

} // namespace tw::ui
