#include "ui/logmodule/TrendWindow.h"

#include "ui/logmodule/TrendChartView.h"
#include "ui/shared/Announcement.h"
#include "ui/shared/AppStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QChart>
#include <QLabel>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

namespace tw::ui {

namespace {

const QString kPointHint = QStringLiteral("Point at the line to see the date, the reading and the comment "
                                          "of a test; click it, or step through the tests with the arrow "
                                          "keys, to keep them here.");

// Screen readers should hear a window, not a filler.
QAccessibleInterface *trendWindowAccessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<TrendWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window, window->windowTitle());
    if (auto *chart = qobject_cast<TrendChartView *>(object))
        return new QAccessibleWidget(chart, QAccessible::Chart);
    return nullptr;
}

} // namespace

TrendWindow::TrendWindow(TrendData data, EntryLookup lookup)
    : QWidget(nullptr), m_data(std::move(data)), m_lookup(std::move(lookup))
{
    static const bool accessible = (QAccessible::installFactory(trendWindowAccessible), true);
    Q_UNUSED(accessible);
    buildFrame();
    buildContent();
    fitToScreen();
}

void TrendWindow::buildFrame()
{
    setObjectName(QStringLiteral("frmTrends"));
    setWindowTitle(QStringLiteral("Pool Test Trends"));
    applyFrame(this, FrameButtons::MinMaxClose);
    // Room for the five charts to keep all their labels on a 1280 x 720
    // screen, title bar and task bar included.
    setMinimumSize(480, 620);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);

    auto *close = new QAction(this);
    close->setObjectName(QStringLiteral("actCloseTrends"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WindowShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this, &QWidget::close);
}

void TrendWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // What the frame and title bar take, guessed before the window is shown.
    constexpr int kFrame = 40;
    const QSize size(std::min(760, room.width() - 16), std::min(760, room.height() - kFrame));
    resize(size.expandedTo(minimumSize()).boundedTo(room.size()));
    move(room.left() + (room.width() - width()) / 2, room.top() + std::max(0, (room.height() - height() - kFrame) / 2));
}

void TrendWindow::setData(TrendData data)
{
    m_data = std::move(data);
    QToolTip::hideText();
    delete m_content;
    m_content = nullptr;
    m_pointLabel = nullptr;
    m_charts.clear();
    buildContent();
}

void TrendWindow::buildContent()
{
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_layout->addWidget(m_content);
    const QString shortage = trendShortageText(m_data.entries);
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
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(sentence);
    m_content->layout()->addWidget(label);
}

void TrendWindow::addCharts()
{
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    const TrendTimeRange range = trendTimeRange(m_data);
    std::vector<QChart *> charts;
    for (TrendReading reading : kTrendReadings) {
        const bool last = reading == kTrendReadings.back();
        const TrendSeries &series = m_data.of(reading);
        auto *view = new TrendChartView(reading, series, range, last, m_content);
        // Lower, and Qt Charts elides all the value labels.
        view->setMinimumHeight(last ? 130 : 100);
        layout->addWidget(view, last ? 5 : 4);
        charts.push_back(view->chart());
        m_charts.push_back(view);
        connect(view, &TrendChartView::pointedAt, this, &TrendWindow::showTip);
        connect(view, &TrendChartView::pointedAway, this, &TrendWindow::hideTip);
        connect(view, &TrendChartView::sampleChosen, this, &TrendWindow::showChoice);

        const QString leftOut = trendLeftOutText(reading, series);
        if (!leftOut.isEmpty()) {
            auto *note = new QLabel(leftOut, m_content);
            note->setObjectName(QStringLiteral("lblLeftOut") + trendReadingInfo(reading).key);
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setContentsMargins(4, 0, 4, 2);
            layout->addWidget(note);
        }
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
    m_pointLabel->setMinimumHeight(m_pointLabel->fontMetrics().lineSpacing() * 3 + 8);
    m_pointLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pointLabel->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pointLabel);
}

std::optional<QString> TrendWindow::describe(TrendReading reading, const TrendSample &sample)
{
    const std::optional<LogEntry> entry = m_lookup ? m_lookup(sample.id) : std::nullopt;
    if (!entry)
        return std::nullopt;
    return describeEntry(reading, *entry);
}

void TrendWindow::showTip(TrendReading reading, const TrendSample &sample, const QPoint &globalPos)
{
    const auto text = describe(reading, sample);
    if (!text) {
        QToolTip::hideText();
        return;
    }
    // Rich text on purpose, escaped, so a comment is shown as typed.
    QToolTip::showText(globalPos + QPoint(8, 8),
                       QStringLiteral("<qt>")
                           + text->toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                           + QStringLiteral("</qt>"),
                       this);
}

void TrendWindow::hideTip()
{
    QToolTip::hideText();
}

void TrendWindow::showChoice(TrendReading reading, const TrendSample &sample)
{
    // One chosen point in the whole window.
    for (TrendChartView *view : m_charts)
        if (view->reading() != reading)
            view->clearChoice();
    if (!m_pointLabel)
        return;
    const auto text = describe(reading, sample);
    m_pointLabel->setText(text ? *text : QStringLiteral("This test is no longer in the log."));
    // The label's name stays "Selected point"; what it shows is its
    // description, and is told as it changes.
    const QString spoken = QString(m_pointLabel->text()).replace(QLatin1Char('\n'), QStringLiteral(", "));
    m_pointLabel->setAccessibleDescription(spoken);
    announce(m_pointLabel, spoken);
}

} // namespace tw::ui
