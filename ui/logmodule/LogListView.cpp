/*
 * Shows a model as a table whose rows share one height, so a row's place is worked out by
 * multiplying and dividing by m_lineHeight and no record is kept per row. verticalOffset turns the
 * scroll bar's value into pixels, rowAtY and rowTop convert between pixels and rows through it,
 * and hit testing, selection, cursor moves and painting build on those. Columns are still placed
 * by the horizontal header, in visual order. A change in the number of rows or in their height
 * goes through rowCountChanged, which has updateGeometries set the scroll bar ranges anew and
 * repaints. With no rows, a text is painted in their place and also given as the accessible
 * description.
 */
#include "ui/logmodule/LogListView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace tw::ui {

LogListView::LogListView(QWidget *parent) : QTableView(parent)
{
    // The row header stays empty and hidden; rows are placed here.
    verticalHeader()->hide();
    for (auto *button : findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        button->hide();   // the corner button, which a hidden row header leaves no room for
    setShowGrid(false);
}

// Forgetting what was said makes tellWhetherEmpty act again: an empty list gets the new text as
// its description even though it was empty before.
void LogListView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    m_saidEmpty = false;
    tellWhetherEmpty();
    viewport()->update();
}

// The description changes only when the list fills or empties, so a screen
// reader hears it once, not at every reload.
void LogListView::tellWhetherEmpty()
{
    // A list with no text set counts as not empty here, as there is nothing to tell.
    const bool empty = rowCount() == 0 && !m_emptyText.isEmpty();
    // The flag alone is not enough after setEmptyText has reset it. If the list was empty with a
    // text and that text is now cleared, both flags are false while the old description still
    // stands; the second half of the test lets it be removed.
    if (empty == m_saidEmpty && (empty || accessibleDescription().isEmpty()))
        return;
    m_saidEmpty = empty;
    setAccessibleDescription(empty ? m_emptyText : QString());
}

void LogListView::setLineHeight(int pixels)
{
    // The row arithmetic divides by this height, so it must not be zero or negative.
    m_lineHeight = std::max(1, pixels);
    rowCountChanged();
}

void LogListView::setModel(QAbstractItemModel *model)
{
    if (model == this->model())
        return;
    // A null slot drops all connections of the signal to this view, the base class's among them;
    // QAbstractItemView::setModel makes its own again for the new model.
    if (QAbstractItemModel *old = this->model()) {
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, nullptr);
        disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, nullptr);
    }
    // The table view's own setModel would hand the model to the row header,
    // which then keeps a record for every row.
    horizontalHeader()->setModel(model);
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // Made after the base view's connections, so these run once the base has dealt with the same
    // signal. Inserted rows need no connection here: the base already calls the virtual
    // rowsInserted, which is overridden below.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &LogListView::rowCountChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &LogListView::rowCountChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &LogListView::rowCountChanged);
    rowCountChanged();
}

// QAbstractItemView::setModel creates a selection model and passes it to this override, so the
// header and the submit connection are also set up when the model changes.
void LogListView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    if (QItemSelectionModel *old = this->selectionModel())
        disconnect(old, &QItemSelectionModel::currentRowChanged, model(), nullptr);
    horizontalHeader()->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
    // A row being edited is handed to the model when the current row changes.
    if (selectionModel && model())
        connect(selectionModel, &QItemSelectionModel::currentRowChanged, model(),
                &QAbstractItemModel::submit);
}

void LogListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // At once, so that whoever scrolls to the new row next finds it in range.
    rowCountChanged();
}

// Scroll ranges depend on the row count and the line height, so whatever changes either must end
// here. Until then the offset, and with it hit testing and painting, would rest on the old range.
void LogListView::rowCountChanged()
{
    tellWhetherEmpty();
    updateGeometries();
    viewport()->update();
}

int LogListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// The pixels of rows above the top edge of the viewport. When scrolling per item the bar counts
// rows: with 10 rows of 20 pixels in a viewport of 90, its maximum is 6. Value 5 gives 100, but
// value 6 gives 200 - 90 = 110, not 120, so row 5 is cut at the top and row 9 ends exactly on the
// bottom edge.
int LogListView::verticalOffset() const
{
    const QScrollBar *down = verticalScrollBar();
    qint64 pixels = down->value();
    if (verticalScrollMode() == ScrollPerItem) {
        // At the end the last row sits on the bottom edge, the top one cut.
        if (down->maximum() > 0 && down->value() == down->maximum())
            pixels = std::max<qint64>(0, qint64(rowCount()) * m_lineHeight - viewport()->height());
        else
            pixels *= m_lineHeight;
    }
    return int(std::min<qint64>(pixels, INT_MAX));
}

int LogListView::horizontalOffset() const
{
    return horizontalHeader()->offset();
}

// A row cut by the top edge counts as shown: offset 110 with rows of 20 gives row 5.
int LogListView::firstRowShown() const
{
    return verticalOffset() / m_lineHeight;
}

// Takes a viewport position and gives -1 above the first row or below the last, which callers use
// to tell that they ran past an end.
int LogListView::rowAtY(int y) const
{
    const qint64 at = qint64(y) + verticalOffset();
    // The sign is tested before dividing, since integer division rounds towards zero and would
    // turn -5 into row 0.
    if (at < 0 || at >= qint64(rowCount()) * m_lineHeight)
        return -1;
    return int(at / m_lineHeight);
}

int LogListView::rowTop(int row) const
{
    const qint64 top = qint64(row) * m_lineHeight - verticalOffset();
    // Held to half the range of int, so that callers can add a row height to a far-off row's top
    // without overflow.
    return int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2));
}

QRect LogListView::visualRect(const QModelIndex &index) const
{
    // An index of another model or another parent has no place here and gets an empty rectangle. A
    // valid one gets its full cell even when it is scrolled out of view; moveCursor and the
    // editors' placing rely on that.
    if (!index.isValid() || index.parent() != rootIndex() || index.model() != model())
        return {};
    const QHeaderView *header = horizontalHeader();
    return QRect(header->sectionViewportPosition(index.column()), rowTop(index.row()),
                 header->sectionSize(index.column()), m_lineHeight);
}

QModelIndex LogListView::indexAt(const QPoint &point) const
{
    const int row = rowAtY(point.y());
    const int column = horizontalHeader()->logicalIndexAt(point.x());
    if (row < 0 || column < 0 || !model())
        return {};
    return model()->index(row, column, rootIndex());
}

// Hidden columns are the one case: the row header is not given the model, so it has no sections to
// ask about.
bool LogListView::isIndexHidden(const QModelIndex &index) const
{
    return horizontalHeader()->isSectionHidden(index.column());
}

QModelIndexList LogListView::selectedIndexes() const
{
    // Selecting a whole row takes in its hidden columns too; they are dropped here.
    QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    indexes.removeIf([this](const QModelIndex &index) { return isIndexHidden(index); });
    return indexes;
}

void LogListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    const int viewportHeight = viewport()->height();
    const qint64 position = qint64(index.row()) * m_lineHeight;
    const qint64 top = position - verticalOffset();
    // EnsureVisible is turned into a definite position: the top for a row above the view or taller
    // than it, the bottom for a row that ends below. If it is still EnsureVisible afterwards, the
    // row is in full view and the vertical bar is left alone.
    if (top < 0 || m_lineHeight > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtTop;
    } else if (top + m_lineHeight > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtBottom;
    }
    if (verticalScrollMode() == ScrollPerItem) {
        int first = index.row();
        if (hint == PositionAtBottom || hint == PositionAtCenter) {
            const int room = hint == PositionAtCenter ? viewportHeight / 2 : viewportHeight;
            // The bar holds the first row, so step back by the rows that fit above the wanted one.
            // For row 10 at the bottom of 90 pixels with rows of 20: 90 / 20 - 1 = 3, so row 7
            // comes first and rows 7 to 10 fit.
            first -= std::max(0, room / m_lineHeight - 1);
            first = std::max(first, 0);
        }
        if (hint != EnsureVisible)
            verticalScrollBar()->setValue(first);
    } else if (hint == PositionAtTop) {
        verticalScrollBar()->setValue(int(position));
    } else if (hint == PositionAtBottom) {
        // Puts the row's lower edge on the viewport's: a row at 400, 20 high, in a viewport of 90
        // gives 330, and the row fills pixels 70 to 89.
        verticalScrollBar()->setValue(int(position - viewportHeight + m_lineHeight));
    } else if (hint == PositionAtCenter) {
        verticalScrollBar()->setValue(int(position - (viewportHeight - m_lineHeight) / 2));
    }

    const QHeaderView *header = horizontalHeader();
    const int viewportWidth = viewport()->width();
    // The position counts from the start of the columns, so the header's offset is taken off to
    // compare it with the viewport. A column wider than the viewport is lined up by its left edge,
    // whatever the hint.
    const int left = header->sectionPosition(index.column());
    const int width = header->sectionSize(index.column());
    if (left - header->offset() < 0 || width > viewportWidth)
        horizontalScrollBar()->setValue(left);
    else if (left - header->offset() + width > viewportWidth)
        horizontalScrollBar()->setValue(left - viewportWidth + width);
    update(index);
}

QModelIndex LogListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    const QHeaderView *header = horizontalHeader();
    const int columns = header->count();
    if (rows <= 0 || columns <= 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current cell, any cursor key goes to the first row and the leftmost column in visual
    // order.
    if (!current.isValid())
        return model()->index(0, header->logicalIndex(0), rootIndex());
    int row = current.row();
    // Left and right move by the order on screen, which differs from the model's once columns have
    // been moved; the result is turned back into a model column at the end.
    int visualColumn = header->visualIndex(current.column());
    switch (action) {
    case MoveUp:
        row = std::max(row - 1, 0);
        break;
    case MoveDown:
        row = std::min(row + 1, rows - 1);
        break;
    case MovePrevious:
    case MoveLeft:
        visualColumn = std::max(visualColumn - 1, 0);
        break;
    case MoveNext:
    case MoveRight:
        visualColumn = std::min(visualColumn + 1, columns - 1);
        break;
    case MovePageUp: {
        // Goes back one viewport height from the row's bottom edge. The scroll offset cancels out:
        // row 10 of 20 pixels ends at 219, and 219 - 90 = 129 lies in row 6. Past the first row
        // rowAtY gives -1, which becomes row 0.
        const int to = rowAtY(visualRect(current).bottom() - viewport()->height());
        row = to < 0 ? 0 : to;
        break;
    }
    case MovePageDown: {
        // The same from the top edge: row 0 with a viewport of 90 leads to row 4. Here -1 means
        // past the end, so the last row is taken.
        const int to = rowAtY(visualRect(current).top() + viewport()->height());
        row = to < 0 ? rows - 1 : to;
        break;
    }
    // A report list, not a grid: Home and End go to the first and last
    // entry, with or without Ctrl, and stay in the column they are in.
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    }
    const int column = header->logicalIndex(visualColumn);
    return model()->hasIndex(row, column, rootIndex()) ? model()->index(row, column, rootIndex())
                                                        : QModelIndex();
}

void LogListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect r = rect.normalized();
    const bool rtl = isRightToLeft();
    // In a right-to-left layout the first column is at the right, so the starting corner is the
    // right one. If either corner falls outside the cells, the selection is left as it was.
    const QModelIndex first = indexAt(QPoint(rtl ? r.right() : r.left(), r.top()));
    const QModelIndex last = indexAt(QPoint(rtl ? r.left() : r.right(), r.bottom()));
    if (!selectionModel() || !first.isValid() || !last.isValid())
        return;
    const QHeaderView *header = horizontalHeader();
    const int left = std::min(header->visualIndex(first.column()), header->visualIndex(last.column()));
    const int right = std::max(header->visualIndex(first.column()), header->visualIndex(last.column()));
    const QModelIndex topLeft = model()->index(std::min(first.row(), last.row()),
                                               header->logicalIndex(left), rootIndex());
    const QModelIndex bottomRight = model()->index(std::max(first.row(), last.row()),
                                                   header->logicalIndex(right), rootIndex());
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

// Gives one rectangle per selected range, cut to the rows in view first, so a selection of the
// whole log costs no more than one of a screenful.
QRegion LogListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    const int firstShown = firstRowShown();
    // One more row than fits whole, for a row cut at the bottom: with an offset of 15, a viewport
    // of 90 and rows of 20, rows 0 to 5 are in view while 90 / 20 is 4.
    const int lastShown = firstShown + shown.height() / m_lineHeight + 1;
    const QHeaderView *header = horizontalHeader();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int top = std::max(range.top(), firstShown);
        const int bottom = std::min(range.bottom(), lastShown);
        if (top > bottom)
            continue;
        // These start values stay crossed when the range has no visible column, and the range is
        // then skipped.
        int left = INT_MAX, right = INT_MIN;
        for (int column = range.left(); column <= range.right(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const int x = header->sectionViewportPosition(column);
            left = std::min(left, x);
            right = std::max(right, x + header->sectionSize(column));
        }
        if (left >= right)
            continue;
        // A QRect made from two corners includes both, hence the - 1 on the right and the bottom.
        const QRect rows(QPoint(left, rowTop(top)), QPoint(right - 1, rowTop(bottom) + m_lineHeight - 1));
        if (shown.intersects(rows))
            region += rows;
    }
    return region;
}

void LogListView::updateGeometries()
{
    if (m_placingParts)   // the margins set here resize the viewport again
        return;
    m_placingParts = true;
    QHeaderView *header = horizontalHeader();
    const int headerHeight =
        header->isHidden() ? 0 : std::max(header->minimumHeight(), header->sizeHint().height());
    // The margin makes room above the viewport for the header, which is then laid into it. The
    // viewport's geometry must be read after this call, as the call moves it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    // A hidden header gets no resize to act on, so it is told directly; by name, because the
    // method is a protected slot.
    if (header->isHidden())
        QMetaObject::invokeMethod(header, "updateGeometries");

    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    const int rows = rowCount();
    const qint64 length = qint64(rows) * m_lineHeight;
    // If all rows and columns fit once both bars are gone, measure with that size. Otherwise a bar
    // could keep itself in place: 200 pixels of rows fit a height of 200, but not the 185 left by
    // a horizontal bar of 15.
    if (most.width() >= header->length() && most.height() >= length)
        size = most;

    // Across: by the pixel, a step a fraction of the columns in view.
    int columnsInView = 0;
    // Counts the visible columns that fit, from the last one backwards. In a width of 600, last
    // columns of 250 and 250 fit and a third of 200 does not: 2 columns, and so a step of 600 / 3
    // = 200.
    for (int width = 0, visual = header->count() - 1; visual >= 0; --visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        width += header->sectionSize(column);
        if (width > size.width())
            break;
        ++columnsInView;
    }
    QScrollBar *across = horizontalScrollBar();
    across->setPageStep(size.width());
    // When the columns are narrower than the view the upper end is negative; QScrollBar then takes
    // 0 as its one value. The vertical ranges below rely on the same.
    across->setRange(0, header->length() - size.width());
    across->setSingleStep(std::max(size.width() / (std::max(columnsInView, 1) + 1), 2));

    // At least one, even in a viewport lower than a row: otherwise the range would end at the row
    // count and the list could be scrolled past its last row.
    const int rowsInView = std::max(1, std::min(rows, size.height() / m_lineHeight));
    QScrollBar *down = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        down->setRange(0, rows - rowsInView);
        down->setPageStep(rowsInView);
        down->setSingleStep(1);
    } else {
        down->setPageStep(size.height());
        down->setRange(0, int(std::min<qint64>(length - size.height(), INT_MAX)));
        down->setSingleStep(std::max(size.height() / (rowsInView + 1), 2));
    }
    m_placingParts = false;
    // QTableView's version is passed over, as it lays out by the row header.
    QAbstractItemView::updateGeometries();
}

void LogListView::scrollContentsBy(int dx, int dy)
{
    if (dx) {
        QScrollBar *across = horizontalScrollBar();
        horizontalHeader()->setOffset(isRightToLeft() ? across->maximum() - across->value()
                                                      : across->value());
    }
    // The viewport is repainted whole, not shifted by dy: when scrolling per item dy counts rows,
    // and the last step to the end may move by less than a row. Open editors are child widgets and
    // have to be moved along.
    if (dx || dy) {
        updateEditorGeometries();
        viewport()->update();
    }
}

QSize LogListView::viewportSizeHint() const
{
    const qint64 length = qint64(rowCount()) * m_lineHeight;
    // Capped at half the range of int, so that margins can still be added to it.
    return {horizontalHeader()->length(), int(std::min<qint64>(length, INT_MAX / 2))};
}

bool LogListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // The base view keeps its hovered index to itself, so paintRow needs one of its own. It is
        // persistent: it follows its entry when rows are inserted above it, and becomes invalid
        // when the entry is removed.
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void LogListView::paintEvent(QPaintEvent *event)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QHeaderView *header = horizontalHeader();
    const int rows = rowCount();
    // Before the test for columns, so the text is painted even when the model has none.
    if (rows == 0)
        paintEmptyText(painter);
    if (header->count() == 0 || rows == 0)
        return;
    const QRect area = event->rect();
    const int top = rowAtY(std::max(area.top(), 0));
    // The area to repaint starts below the last row, so there is nothing to draw.
    if (top < 0)
        return;
    int bottom = rowAtY(area.bottom());
    // The area reaches below the last row, so painting ends with that row.
    if (bottom < 0)
        bottom = rows - 1;
    int left = header->visualIndexAt(area.left());
    int right = header->visualIndexAt(area.right());
    if (isRightToLeft())
        std::swap(left, right);
    // A side that lies past the columns gives -1; the first or last column then stands in for it.
    if (left < 0)
        left = 0;
    if (right < 0)
        right = header->count() - 1;
    for (int row = top; row <= bottom; ++row)
        paintRow(painter, option, row, left, right);
    // After the rows, whose backgrounds would otherwise cover the frame.
    paintFocusFrame(painter);
}

// Paints the cells between two visual columns, both included. The option is taken by value, so
// what is set for this row does not carry over to the next.
void LogListView::paintRow(QPainter &painter, QStyleOptionViewItem option, int row, int left,
                           int right)
{
    const QHeaderView *header = horizontalHeader();
    const bool focused = hasFocus() || viewport()->hasFocus();
    if (alternatingRowColors()) {
        if (row & 1)
            option.features |= QStyleOptionViewItem::Alternate;
        else
            option.features &= ~QStyleOptionViewItem::Alternate;
    }
    for (int visual = left; visual <= right; ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        const QModelIndex index = model()->index(row, column, rootIndex());
        if (!index.isValid())
            continue;
        QStyleOptionViewItem cell = option;
        cell.rect = QRect(header->sectionViewportPosition(column), rowTop(row),
                          header->sectionSize(column), m_lineHeight);
        if (selectionModel() && selectionModel()->isSelected(index))
            cell.state |= QStyle::State_Selected;
        if (index == m_hover)
            cell.state |= QStyle::State_MouseOver;
        // In an enabled view, a cell whose item is disabled is drawn in the disabled colours. In a
        // disabled view the option's state and palette stay as they came.
        if (option.state & QStyle::State_Enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                cell.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            cell.palette.setCurrentColorGroup(group);
        }
        if (focused && index == currentIndex())
            cell.state |= QStyle::State_HasFocus;
        // The row panel goes first, as the delegate paints the cell's content on top of it.
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
}

// In the rows' place, under the headers, wrapped to the part in view.
void LogListView::paintEmptyText(QPainter &painter)
{
    if (m_emptyText.isEmpty())
        return;
    const int margin = m_lineHeight / 2;
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    painter.save();
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
    painter.restore();
}

// The focus frames the whole current row, not one cell of it.
void LogListView::paintFocusFrame(QPainter &painter)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(hasFocus() || viewport()->hasFocus()))
        return;
    paintRowFocus(painter, palette(),
                  QRect(-horizontalHeader()->offset(), rowTop(current.row()),
                        horizontalHeader()->length(), m_lineHeight),
                  selectionModel()->isSelected(current));
}

void LogListView::paintRowFocus(QPainter &painter, const QPalette &palette, const QRect &row,
                                bool selected)
{
    // The style's focus frame is a faint tint in a dark palette; this one
    // is drawn in the row's text colour, which contrasts with the row in
    // any palette, selected or not.
    painter.save();
    painter.setPen(QPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text), 1));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a 1-pixel pen covers one pixel more than the rectangle's width and
    // height. Taking one off keeps it inside the row: 19 high for a row of 20.
    painter.drawRect(row.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace tw::ui
