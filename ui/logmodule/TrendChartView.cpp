/*
 * Turns mouse, wheel and keyboard input on one chart into signals, keeping the chosen and the
 * pointed-at sample as indices into its own copy of the samples. The time axis is not changed
 * here: zooming and panning go out as requests, and each later conversion between time and pixels
 * reads the axis as it then stands. Those conversions go through the series named "line", while
 * "chosen" holds the marked point. Presses and arrow keys meet in choose(); hovering goes through
 * sampleNear(), which needs the samples in time order.
 */
#include "ui/logmodule/TrendChartView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>

namespace tw::ui {

namespace {

// How far from a point the pointer may be and still mean it.
constexpr int kReach = 10;

// Looks a series up by its object name, so the names given in makeTrendChart must match those used
// here; the result is null when none has the name.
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

// Goes from value to chart to scene to viewport pixels. The result holds until the axis or the
// size changes, so it is worked out anew at each use. The index is not checked and must be a valid
// one.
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
    // The first sample not before the pointer's time, or the size when all are earlier. With 10
    // here, samples 7 to 12 are measured, so the cost of a pointer move does not grow with the
    // series.
    const int at = int(it - m_samples.begin());
    int best = -1;
    // One more than the squared reach: a point exactly 10 pixels away (100) is still below 101 and
    // counts. Of two equally near, the earlier index wins.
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

double TrendChartView::timeAt(const QPointF &pos) const
{
    auto *line = seriesNamed(chart(), "line");
    return chart()->mapToValue(chart()->mapFromScene(mapToScene(pos.toPoint())), line).x();
}

double TrendChartView::centreTime() const
{
    auto *line = seriesNamed(chart(), "line");
    return chart()->mapToValue(chart()->plotArea().center(), line).x();
}

double TrendChartView::shownSpan() const
{
    auto *line = seriesNamed(chart(), "line");
    const QRectF plot = chart()->plotArea();
    return chart()->mapToValue(plot.topRight(), line).x() - chart()->mapToValue(plot.topLeft(), line).x();
}

void TrendChartView::wheelEvent(QWheelEvent *event)
{
    const QPoint turn = event->angleDelta();
    // A notch is 120; Shift turns the wheel into a horizontal one.
    const bool across = turn.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    // One notch towards the user is -1 and gives a zoom factor of 1.25, one away gives 0.8; half a
    // notch gives about 0.89, so fine-grained wheels add up to the same zoom. A horizontal turn
    // takes precedence over a vertical one.
    const double notches = (turn.x() != 0 ? turn.x() : turn.y()) / 120.0;
    if (notches == 0) {
        // Left unaccepted, so that a parent widget may still use the event.
        event->ignore();
        return;
    }
    event->accept();
    if (across)
        emit panRequested(-notches * shownSpan() / 10);
    else
        emit zoomRequested(std::pow(0.8, notches), timeAt(event->position()));
}

void TrendChartView::mouseReleaseEvent(QMouseEvent *event)
{
    QChartView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_dragFrom.reset();
    if (m_dragging)
        viewport()->unsetCursor();
    m_dragging = false;
}

void TrendChartView::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const QPointF at = event->position();
        // Below the drag distance nothing moves, and m_dragFrom stays at the press. The first real
        // pan therefore covers the whole way from there, and the chart catches up with the
        // pointer.
        if (!m_dragging && (at - *m_dragFrom).manhattanLength() < QApplication::startDragDistance())
            return;
        if (!m_dragging) {
            m_dragging = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
            emit pointedAway();
        }
        // The time under the pointer stays under it.
        const double moved = timeAt(*m_dragFrom) - timeAt(at);
        // Moved on before the signal, since a listener may shift the axis at once; the next move
        // is then measured from here on the new axis.
        m_dragFrom = at;
        if (moved != 0)
            emit panRequested(moved);
        return;
    }
    const int near = sampleNear(event->position().toPoint());
    // Signals go out when the point changes, not at each pixel of movement over the same one.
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
    // A press both chooses a nearby point and may become the start of a drag; which of the two it
    // was need not be known yet.
    m_dragFrom = event->position();
    m_dragging = false;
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

// True when the key was used up. Arrows without Shift are refused, which leaves them to
// keyPressEvent for stepping.
bool TrendChartView::zoomOrPanKey(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Around the chosen point while it is in sight, else the middle.
        emit zoomRequested(0.5, m_chosen >= 0 ? double(m_samples[std::size_t(m_chosen)].timeMs) : centreTime());
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        emit zoomRequested(2.0, centreTime());
        return true;
    case Qt::Key_0:
        emit wholeRangeRequested();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!shift)
            return false;
        emit panRequested((event->key() == Qt::Key_Left ? -1 : 1) * shownSpan() / 4);
        return true;
    default:
        return false;
    }
}

void TrendChartView::keyPressEvent(QKeyEvent *event)
{
    // Tried before the check for samples, so zooming and panning by key work on an empty chart
    // too.
    if (zoomOrPanKey(event))
        return;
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
    // The order matters: choose() marks the point, followRequested lets a directly connected
    // listener move the axis, and positionOf() is then asked where the point ended up. Asked
    // earlier, it would give the place before the move.
    choose(next);
    emit followRequested(m_samples[std::size_t(next)].timeMs);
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
    // A pen is centred on the line it draws, so the rectangle is drawn in by half its width, 1
    // pixel; otherwise the outer half of the frame would be cut off.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
}

void TrendChartView::focusInEvent(QFocusEvent *event)
{
    QChartView::focusInEvent(event);
    // Asks for a repaint, as the frame depends on the focus alone.
    viewport()->update();
}

void TrendChartView::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void TrendChartView::choose(int index)
{
    // An index out of range leaves the earlier choice and its mark as they are and sends no
    // signal.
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
    // Unlike choose(), this sends no signal.
    m_chosen = -1;
    if (auto *mark = static_cast<QScatterSeries *>(seriesNamed(chart(), "chosen")))
        mark->clear();
}

} // namespace tw::ui
