/*
 * Shows the trend charts in a window, or a sentence in their place when there are too few entries.
 * The frame and its outer layout are built once, while everything that depends on the entries
 * hangs on one content widget that is thrown away and rebuilt for a new set. Pointing at a dot
 * shows its details in a tooltip; clicking selects it and writes them to the label beneath the
 * charts. Both ways look the sample up from the dot's coordinates.
 */
#include "ui/log/TrendWindow.h"

#include "ui/shared/AppStyle.h"

#include <QChartView>
#include <QCursor>
#include <QLabel>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>

namespace tw::ui {

namespace {

const QString kPointHint = QStringLiteral("Point at a dot to see the date, the reading and the comment; "
                                          "click it to keep them here.");

} // namespace

TrendWindow::TrendWindow(std::vector<TrendPoint> points) : QWidget(nullptr), m_points(std::move(points))
{
    // The frame comes first because the content is added to the layout it creates.
    buildFrame();
    buildContent();
}

void TrendWindow::buildFrame()
{
    setObjectName(QStringLiteral("frmTrends"));
    setWindowTitle(QStringLiteral("Pool Test Trends"));
    applyFrame(this, FrameButtons::MinMaxClose);
    resize(720, 720);
    setMinimumWidth(480);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);
}

void TrendWindow::setPoints(std::vector<TrendPoint> points)
{
    m_points = std::move(points);
    // Takes the chart views, their charts and the labels along, as they are its descendants. The
    // pointers are cleared because the next content may have no point label, and showSample()
    // tests for that.
    delete m_content;
    m_content = nullptr;
    m_pointLabel = nullptr;
    buildContent();
}

void TrendWindow::buildContent()
{
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_layout->addWidget(m_content);
    const QString shortage = trendShortageText(m_points.size());
    if (!shortage.isEmpty())
        addShortage(shortage);
    else
        addCharts();
}

void TrendWindow::addShortage(const QString &sentence)
{
    auto *label = new QLabel(sentence, m_content);
    label->setObjectName(QStringLiteral("lblTrendsEmpty"));
    label->setWordWrap(true);
    // Plain text keeps the label from reading anything in the sentence as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(sentence);
    m_content->layout()->addWidget(label);
}

void TrendWindow::addCharts()
{
    // The cast holds because buildContent() always gives the content a QVBoxLayout. The stretch
    // factors below need that type.
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    const TrendTimeRange range = trendTimeRange(m_points);
    std::vector<QChart *> charts;
    for (TrendReading reading : kTrendReadings) {
        const TrendReadingInfo info = trendReadingInfo(reading);
        const bool last = reading == kTrendReadings.back();
        std::vector<TrendSample> samples = trendSamples(m_points, reading);
        QChart *chart = makeTrendChart(reading, samples, range, last);
        // The view takes over the chart, so the chart is deleted together with the content.
        auto *view = new QChartView(chart, m_content);
        view->setRenderHint(QPainter::Antialiasing);
        charts.push_back(chart);
        view->setObjectName(QStringLiteral("chart") + info.key);
        view->setAccessibleName(info.axisTitle);
        // Lower, and Qt Charts elides all the value labels.
        view->setMinimumHeight(last ? 160 : 130);
        // The last chart gets a larger share because the time labels take some of its height;
        // otherwise its plot would be lower than the others.
        layout->addWidget(view, last ? 5 : 4);

        auto *dots = chart->findChild<QScatterSeries *>(QStringLiteral("points"));
        // Holds its own copy of the samples, as the loop's vector is gone by the time a dot is
        // pointed at. The exact comparison works because the dots were made from these same
        // numbers, and a double holds milliseconds since the epoch without loss. Of two entries
        // with the same time and value, the first is described.
        auto sampleAt = [samples](const QPointF &point) -> std::optional<TrendSample> {
            for (const TrendSample &s : samples)
                if (s.time.toMSecsSinceEpoch() == qint64(point.x()) && s.value == point.y())
                    return s;
            return std::nullopt;
        };
        connect(dots, &QScatterSeries::hovered, this, [this, reading, sampleAt](const QPointF &point, bool on) {
            if (!on) {
                QToolTip::hideText();
                return;
            }
            if (const auto sample = sampleAt(point))
                // Rich text on purpose, escaped, so a comment is shown as typed.
                QToolTip::showText(QCursor::pos(),
                                   QStringLiteral("<qt>")
                                       + describeSample(reading, *sample).toHtmlEscaped().replace(
                                           QLatin1Char('\n'), QStringLiteral("<br>"))
                                       + QStringLiteral("</qt>"),
                                   this);
        });
        // Queued: changing the selection rebuilds the dots, and the dot whose
        // click is being delivered must not be rebuilt under Qt Charts' feet.
        connect(dots, &QScatterSeries::clicked, this, [this, reading, dots, sampleAt](const QPointF &point) {
            // Looked up before anything is deselected, so a point that matches no sample leaves
            // the current selection alone.
            const auto sample = sampleAt(point);
            if (!sample)
                return;
            // One selected dot in the whole window.
            for (auto *other : m_content->findChildren<QChartView *>())
                if (auto *s = other->chart()->findChild<QScatterSeries *>(QStringLiteral("points")))
                    s->deselectAllPoints();
            // Selection goes by index, while the signal brings coordinates, so the index is
            // searched for. Where dots coincide the first one is taken, as in the sample lookup.
            const auto pts = dots->points();
            for (int i = 0; i < pts.size(); ++i)
                if (pts[i] == point) {
                    dots->selectPoint(i);
                    break;
                }
            showSample(reading, *sample);
        }, Qt::QueuedConnection);
    }
    // Queued, so each chart has finished its own layout first; tied to the
    // content, so no call is left pending once the charts are gone.
    for (QChart *chart : charts)
        connect(chart, &QChart::plotAreaChanged, m_content, [charts] { alignTrendPlotAreas(charts); },
                Qt::QueuedConnection);

    m_pointLabel = new QLabel(kPointHint, m_content);
    m_pointLabel->setObjectName(QStringLiteral("lblTrendPoint"));
    m_pointLabel->setWordWrap(true);
    m_pointLabel->setTextFormat(Qt::PlainText);
    m_pointLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pointLabel->setAccessibleName(QStringLiteral("Selected point"));
    // Room for the three lines of a description from the start, so that a short one does not make
    // the charts jump. The 8 covers the margins of 4 above and below: with a line spacing of 16
    // the height is 56.
    m_pointLabel->setMinimumHeight(m_pointLabel->fontMetrics().lineSpacing() * 3 + 8);
    m_pointLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pointLabel->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pointLabel);
}

// The label exists only while charts are shown, hence the test.
void TrendWindow::showSample(TrendReading reading, const TrendSample &sample)
{
    if (m_pointLabel)
        m_pointLabel->setText(describeSample(reading, sample));
}

} // namespace tw::ui
