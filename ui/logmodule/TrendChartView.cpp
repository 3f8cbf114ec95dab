#include "ui/logmodule/TrendChartView.h"

#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>

#include <algorithm>

namespace tw::ui {

namespace {

// How far from a point the pointer may be and still mean it.
constexpr int kReach = 10;

QAbstractSeries *seriesNamed(QChart *chart, const char *name)
{
    return chart->findChild<QAbstractSeries *>(QString::fromLatin1(name));
}

} // namespace

TrendChartView::TrendChartView(TrendReading reading, const TrendSeries &series, const TrendTimeRange &range,
                               bool timeLabels, QWidget *parent)
    : QChartView(makeTrendChart(reading, series, range, timeLabels), parent),
      m_reading(reading),
      m_samples(series.samples)
{
    const TrendReadingInfo info = trendReadingInfo(reading);
    setObjectName(QStringLiteral("chart") + info.key);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAccessibleName(info.axisTitle + QStringLiteral(" chart"));
    setAccessibleDescription(trendSummary(reading, series));
    setToolTip({});
}

QPoint TrendChartView::positionOf(int index) const
{
    const TrendSample &s = m_samples[std::size_t(index)];
    auto *line = seriesNamed(chart(), "line");
    const QPointF at = chart()->mapToPosition(QPointF(qreal(s.timeMs), s.value), line);
    return mapFromScene(chart()->mapToScene(at));
}

int TrendChartView::sampleNear(const QPoint &pos) const
{
    if (m_samples.empty())
        return -1;
    auto *line = seriesNamed(chart(), "line");
    const QPointF inChart = chart()->mapFromScene(mapToScene(pos));
    const double time = chart()->mapToValue(inChart, line).x();
    // The points either side of the pointer's time, and their neighbours
    // (a thinned bucket puts its low and its high close together).
    const auto it = std::lower_bound(m_samples.begin(), m_samples.end(), time,
                                     [](const TrendSample &s, double t) { return double(s.timeMs) < t; });
    const int at = int(it - m_samples.begin());
    int best = -1;
    int bestDistance = kReach * kReach + 1;
    for (int i = std::max(0, at - 3); i < std::min(int(m_samples.size()), at + 3); ++i) {
        const QPoint d = positionOf(i) - pos;
        const int distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void TrendChartView::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    const int near = sampleNear(event->position().toPoint());
    if (near == m_pointed)
        return;
    m_pointed = near;
    if (near < 0)
        emit pointedAway();
    else
        emit pointedAt(m_reading, m_samples[std::size_t(near)], viewport()->mapToGlobal(positionOf(near)));
}

void TrendChartView::mousePressEvent(QMouseEvent *event)
{
    QChartView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int near = sampleNear(event->position().toPoint());
    if (near >= 0)
        choose(near);
}

void TrendChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    if (m_pointed >= 0) {
        m_pointed = -1;
        emit pointedAway();
    }
}

void TrendChartView::keyPressEvent(QKeyEvent *event)
{
    if (m_samples.empty()) {
        QChartView::keyPressEvent(event);
        return;
    }
    const int last = int(m_samples.size()) - 1;
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Right:
        next = m_chosen < 0 ? 0 : std::min(m_chosen + 1, last);
        break;
    case Qt::Key_Left:
        next = m_chosen < 0 ? last : std::max(m_chosen - 1, 0);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    choose(next);
    // As pointing at it would.
    emit pointedAt(m_reading, m_samples[std::size_t(next)], viewport()->mapToGlobal(positionOf(next)));
}

// The chart draws no focus of its own; a frame in the selection colour
// shows which chart the arrow keys step through.
void TrendChartView::paintEvent(QPaintEvent *event)
{
    QChartView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    const int width = 2;
    painter.setPen(QPen(palette().color(QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
}

void TrendChartView::focusInEvent(QFocusEvent *event)
{
    QChartView::focusInEvent(event);
    viewport()->update();
}

void TrendChartView::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void TrendChartView::choose(int index)
{
    if (index < 0 || index >= int(m_samples.size()))
        return;
    m_chosen = index;
    const TrendSample &s = m_samples[std::size_t(index)];
    if (auto *mark = static_cast<QScatterSeries *>(seriesNamed(chart(), "chosen")))
        mark->replace(QList<QPointF>{QPointF(qreal(s.timeMs), s.value)});
    emit sampleChosen(m_reading, s);
}

void TrendChartView::clearChoice()
{
    m_chosen = -1;
    if (auto *mark = static_cast<QScatterSeries *>(seriesNamed(chart(), "chosen")))
        mark->clear();
}

} // namespace tw::ui
