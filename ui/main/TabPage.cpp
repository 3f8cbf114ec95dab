/*
 * Keeps a page's controls, lines and bands in twips measured from the tab container's corner, and
 * maps them to page pixels by subtracting the page's offset inside that container. Controls are
 * positioned when placed and again whenever the page is shown, resized, moved or reparented, since
 * the offset can change then. Painting uses the same offset, so drawings and controls stay
 * aligned. Caption fitting widens the stored rectangles themselves, so later layouts keep the
 * result. The tab container gets its own bar, which shares the width evenly among the tabs.
 */
#include "ui/main/TabPage.h"

#include "ui/shared/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QStyleFactory>

namespace tw::ui {

namespace {

// The tabs are narrow and short for a modern style's padding, which clipped
// the longest caption ("Resurfacing"). The caption gets the whole tab but a
// small margin, and never reaches beyond the tab.
class TabCaptionStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Changes only the tab text rectangle and leaves every other element to the base style. A tab
    // spanning x 0 to 79 gets text from 2 to 77; the intersection also cuts off anything above or
    // below the tab.
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override
    {
        QRect r = QProxyStyle::subElementRect(element, option, widget);
        if (element != SE_TabBarTabText)
            return r;
        const QRect tab = option->rect;
        r.setLeft(tab.left() + kCaptionMargin);
        r.setRight(tab.right() - kCaptionMargin);
        return r.intersected(tab);
    }

    static constexpr int kCaptionMargin = 2;
};

class EvenTabBar : public QTabBar {
public:
    EvenTabBar(int heightPx, QWidget *parent) : QTabBar(parent), m_height(heightPx)
    {
        // A proxy style takes ownership of its base, so it gets a new instance made from the
        // application style's name, not the application's own style object. setStyle takes no
        // ownership, hence the parent, which deletes the proxy with the bar.
        auto *captions = new TabCaptionStyle(QStyleFactory::create(QApplication::style()->name()));
        captions->setParent(this);
        setStyle(captions);
        setExpanding(true);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setDrawBase(true);
    }

protected:
    // The width comes from the parent, the tab widget, not from the caption. Division is whole:
    // 401 pixels over five tabs gives 80 each, with one pixel left over. Without a parent or tabs
    // the default width stands.
    QSize tabSizeHint(int index) const override
    {
        QSize hint = QTabBar::tabSizeHint(index);
        const QWidget *container = parentWidget();
        if (container && count() > 0)
            hint.setWidth(container->width() / count());
        hint.setHeight(m_height);
        return hint;
    }
    // Equal to the normal hint, so the minimum never asks for a narrower tab than the even share.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int m_height;
};

} // namespace

TabContainer::TabContainer(int tabHeightTwips, QWidget *parent) : QTabWidget(parent)
{
    // Qt requires a custom tab bar to be set before the first tab is added.
    setTabBar(new EvenTabBar(twips(tabHeightTwips), this));
    setUsesScrollButtons(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

TabPage::TabPage(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

// Records the rectangle before applying it, so relayout can repeat the placement. The record holds
// a plain pointer that is never removed, so a placed control must live as long as its page.
void TabPage::place(QWidget *control, int left, int top, int width, int height)
{
    control->setParent(this);
    m_placed.push_back({control, QRect(left, top, width, height)});
    control->setGeometry(toPage(m_placed.back().twips));
}

QLabel *TabPage::addLabel(const char *name, const QString &caption, int left, int top, int width,
                          int height, Qt::Alignment alignment)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    place(label, left, top, width, height);
    return label;
}

QLineEdit *TabPage::addTextBox(const char *name, QLabel *caption, int left, int top, int width,
                               int height, bool locked)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(Qt::AlignCenter);
    box->setReadOnly(locked);
    if (caption) {
        caption->setBuddy(box);
        box->setAccessibleName(caption->text());
    }
    place(box, left, top, width, height);
    return box;
}

QPushButton *TabPage::addButton(const char *name, const QString &caption, int left, int top,
                                int width, int height)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(caption);
    button->setAutoDefault(false);
    button->setDefault(false);
    place(button, left, top, width, height);
    return button;
}

void TabPage::fitCaptions()
{
    m_fitCaptionsOnShow = !isVisible();
    if (!m_fitCaptionsOnShow)
        fitCaptionsNow();
}

// Grows the stored width in steps until the caption fits or the width reaches the limit. Running
// it again would start from the widened size and so allow a new, larger limit.
void TabPage::fitCaptionsNow()
{
    for (Placed &p : m_placed) {
        auto *label = qobject_cast<QLabel *>(p.control);
        if (!label)
            continue;
        const QFontMetrics metrics(label->font());
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // Measures the text wrapped to the candidate width. Too many lines show up as excess
        // height, a single word that is too long as excess width.
        auto fits = [&](const QRect &t) {
            const QRect box(0, 0, twips(t.width()), twips(t.height()));
            const QRect needed = metrics.boundingRect(box, flags, label->text());
            return needed.width() <= box.width() && needed.height() <= box.height();
        };
        // A centred caption keeps its centre; any other keeps its left edge.
        const bool centred = label->alignment() & Qt::AlignHCenter;
        // Taken before the loop, because the width it is based on grows. A left-aligned label 255
        // wide stops at 510 at the latest; a centred one gains 30 a step, 15 on each side, and can
        // end at 525.
        const int limit = 2 * p.twips.width();
        while (!fits(p.twips) && p.twips.width() < limit) {
            if (centred)
                p.twips.adjust(-15, 0, 15, 0);
            else
                p.twips.setWidth(p.twips.width() + 15);
        }
        label->setGeometry(toPage(p.twips));
    }
}

void TabPage::addLine(int x1, int y1, int x2, int y2)
{
    m_lines.push_back({QPoint(x1, y1), QPoint(x2, y2)});
    update();
}

void TabPage::addBand(const char *name, int left, int top, int width, int height)
{
    m_bands.push_back({QString::fromLatin1(name), QRect(left, top, width, height)});
    update();
}

// Links neighbours pair by pair, in order, as setTabOrder needs. Widgets that refuse focus are
// given strong focus so that Tab can reach them; entries must not be null.
void TabPage::setTabChain(std::initializer_list<QWidget *> chain)
{
    QWidget *previous = nullptr;
    for (QWidget *w : chain) {
        w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : w->focusPolicy());
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Searches upwards because a page's direct parent is the tab widget's inner stack, not the tab
// widget. Without a tab widget above, the offset is zero and coordinates count from the page
// itself.
QPoint TabPage::containerOffset() const
{
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QTabWidget *>(p))
            return mapTo(p, QPoint(0, 0));
    }
    return {};
}

// If two bands share a name, emplace keeps the first.
std::map<QString, QRect> TabPage::bandRects() const
{
    std::map<QString, QRect> rects;
    for (const Band &band : m_bands)
        rects.emplace(band.name, toPage(band.twips));
    return rects;
}

// With the page at (2, 22) in the container, a control drawn at pixel (100, 100) lands at (98, 78)
// on the page.
QRect TabPage::toPage(const QRect &t) const
{
    return twipsRect(t.x(), t.y(), t.width(), t.height()).translated(-containerOffset());
}

void TabPage::relayout()
{
    for (const Placed &p : m_placed)
        p.control->setGeometry(toPage(p.twips));
    update();
}

bool TabPage::event(QEvent *event)
{
    switch (event->type()) {
    // The flag is cleared first, so a postponed fit runs on one showing only. Each case then falls
    // to relayout, as the offset may have changed while the page was hidden.
    case QEvent::Show:
        if (m_fitCaptionsOnShow) {
            m_fitCaptionsOnShow = false;
            fitCaptionsNow();
        }
        relayout();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange:
        relayout();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TabPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPoint offset = containerOffset();
    // Shifts the painter from container to page coordinates. Bands are filled first so that lines
    // crossing them stay visible.
    painter.translate(-offset);
    for (const Band &band : m_bands)
        painter.fillRect(twipsRect(band.twips.x(), band.twips.y(), band.twips.width(),
                                   band.twips.height()),
                         QColor(0, 255, 0));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    for (const Line &line : m_lines)
        painter.drawLine(twipsPoint(line.from.x(), line.from.y()),
                         twipsPoint(line.to.x(), line.to.y()));
}

} // namespace tw::ui
