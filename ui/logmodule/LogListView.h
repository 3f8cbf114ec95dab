// The log window's list: a report list of one-line rows, whole rows
// selected, looking and behaving as a table view with its row header hidden
// and no grid. A table view keeps a record for every row in its row header,
// laid out again whenever the log is reloaded; with a million entries that
// is megabytes and milliseconds before the first row shows. Here every row
// is one line high, so where a row is follows from its number alone, and
// the view keeps nothing per row.
// It stays a QTableView so screen readers still get the table with its
// column headers; every part of the table view that would consult the row
// header is done here instead.
#pragma once

#include <QTableView>

namespace tw::ui {

class LogListView final : public QTableView {
    Q_OBJECT
public:
    explicit LogListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    // What the list says, in its rows' place and to a screen reader (as
    // its description), while it has no rows.
    void setEmptyText(const QString &text);

    // The frame of the current row, `row` in viewport pixels.
    static void paintRowFocus(QPainter &painter, const QPalette &palette, const QRect &row,
                              bool selected);

    // Every row's height, in pixels.
    int lineHeight() const { return m_lineHeight; }
    void setLineHeight(int pixels);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The row at `y` in the viewport, or -1 past the last.
    int rowAtY(int y) const;
    // The top of `row` in the viewport.
    int rowTop(int row) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QModelIndexList selectedIndexes() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    int firstRowShown() const;
    void rowCountChanged();
    void paintRow(QPainter &painter, QStyleOptionViewItem option, int row, int left, int right);
    void paintFocusFrame(QPainter &painter);
    void paintEmptyText(QPainter &painter);
    void tellWhetherEmpty();

    QString m_emptyText;
    bool m_saidEmpty = false;
    int m_lineHeight = 16;
    bool m_placingParts = false;   // in updateGeometries()
    QPersistentModelIndex m_hover;
};

} // namespace tw::ui
