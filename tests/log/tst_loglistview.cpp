// The log's list places its rows itself. Side by side with a table view set
// up as the list once was (row header hidden and fixed, no grid), over the
// same model, it must move, select, scroll and paint exactly alike.
#include "ui/logmodule/LogListView.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using tw::ui::LogListView;

namespace {

constexpr int kRows = 300;
constexpr int kColumns = 6;

std::unique_ptr<QStandardItemModel> makeModel(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, kColumns);
    model->setHorizontalHeaderLabels({"Date & Time", "pH", "Temp", "CH", "TA", "Comments"});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            model->setItem(r, c, new QStandardItem(c == 5 ? QStringLiteral("comment %1, a long one "
                                                                          "that runs past the edge")
                                                                   .arg(r)
                                                         : QString::number(r * 10 + c)));
    return model;
}

void setUp(QTableView *view, QAbstractItemModel *model)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    view->setTabKeyNavigation(false);
    view->setModel(model);
    for (int c = 0; c < kColumns; ++c)
        view->horizontalHeader()->resizeSection(c, c == 5 ? 300 : 90);
    view->resize(520, 230);
}

// What a view shows after a step: where it is, what is selected, its pixels.
struct Snapshot {
    QString place;
    QList<int> selected;   // rows
    QImage picture;
};

QString placeOf(QTableView *view)
{
    const QModelIndex current = view->currentIndex();
    return QStringLiteral("current %1,%2 at %3,%4 top %5 bar %6/%7 across %8")
        .arg(current.row())
        .arg(current.column())
        .arg(view->visualRect(current).x())
        .arg(view->visualRect(current).y())
        .arg(view->indexAt(QPoint(1, 1)).row())
        .arg(view->verticalScrollBar()->value())
        .arg(view->verticalScrollBar()->maximum())
        .arg(view->horizontalScrollBar()->value());
}

using Step = std::function<void(QTableView *)>;

// The list as it was built before: a table view whose Home and End go to the
// first and last row in the same column, and that frames the whole current
// row.
class TableList final : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action != MoveHome && action != MoveEnd)
            return QTableView::moveCursor(action, modifiers);
        const QModelIndex to = QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return to.isValid() ? to.siblingAtColumn(column) : to;
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !(hasFocus() || viewport()->hasFocus()))
            return;
        QPainter painter(viewport());
        tw::ui::LogListView::paintRowFocus(
            painter, palette(),
            QRect(-horizontalHeader()->offset(), rowViewportPosition(current.row()),
                  horizontalHeader()->length(), rowHeight(current.row())),
            selectionModel()->isSelected(current));
    }
};

// The table view as the list was built before, and the list, each over its
// own copy of the model, each shown alone with the focus, taking the same
// steps.
class Pair {
public:
    explicit Pair(int rows = kRows) : m_rows(rows) {}

    // The snapshots of both views after each step; false when a window did
    // not show.
    bool run(const QList<Step> &steps, QList<Snapshot> &table, QList<Snapshot> &list)
    {
        TableList oldView;
        auto oldModel = makeModel(m_rows);
        const int lineHeight = QFontMetrics(oldView.font()).height() + 4;
        setUp(&oldView, oldModel.get());
        oldView.verticalHeader()->hide();
        oldView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        oldView.verticalHeader()->setMinimumSectionSize(1);
        oldView.verticalHeader()->setDefaultSectionSize(lineHeight);
        oldView.setShowGrid(false);
        oldView.setCornerButtonEnabled(false);
        if (!take(&oldView, steps, table))
            return false;
        LogListView newView;
        auto newModel = makeModel(m_rows);
        newView.setLineHeight(lineHeight);
        setUp(&newView, newModel.get());
        return take(&newView, steps, list);
    }

private:
    static bool take(QTableView *view, const QList<Step> &steps, QList<Snapshot> &out)
    {
        view->show();
        QApplication::setActiveWindow(view);
        view->setFocus();
        if (!QTest::qWaitForWindowActive(view))
            return false;
        for (const Step &step : steps) {
            step(view);
            QTest::qWait(5);   // delayed layouts done
            QList<int> rows;
            for (const QModelIndex &index : view->selectionModel()->selectedRows())
                rows.append(index.row());
            out.append({placeOf(view), rows,
                        view->grab().toImage().convertToFormat(QImage::Format_RGB32)});
        }
        view->hide();
        return true;
    }
    int m_rows;
};

#define COMPARE_RUNS(pair, steps)                                                                  \
    do {                                                                                           \
        QList<Snapshot> table, list;                                                               \
        QVERIFY((pair).run(steps, table, list));                                                   \
        QCOMPARE(list.size(), table.size());                                                       \
        for (int i = 0; i < table.size(); ++i) {                                                   \
            QCOMPARE(list[i].place, table[i].place);                                               \
            QCOMPARE(list[i].selected, table[i].selected);                                         \
            if (list[i].picture != table[i].picture && qEnvironmentVariableIsSet("DUMP")) { list[i].picture.save("/tmp/l.png"); table[i].picture.save("/tmp/t.png"); } \
            QVERIFY2(list[i].picture == table[i].picture, qPrintable(QStringLiteral("step %1").arg(i))); \
        }                                                                                          \
    } while (false)

} // namespace

// The list alone over `model`, shown.
bool showOver(LogListView &list, QAbstractItemModel *model)
{
    list.setModel(model);
    list.resize(300, 200);
    list.show();
    return QTest::qWaitForWindowExposed(&list);
}

Step key(Qt::Key k)
{
    return [k](QTableView *view) { QTest::keyClick(view, k); };
}

class tst_LogListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Keys as the user presses them, one after another.
    void keysMoveAsInATable_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("down, page down twice, up")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up};
        QTest::newRow("page up at the top") << QList<int>{Qt::Key_PageUp, Qt::Key_Up};
        QTest::newRow("right, left") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down};
        QTest::newRow("end, page up, up") << QList<int>{Qt::Key_Right, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Up};
        QTest::newRow("end, down at the bottom") << QList<int>{Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown};
        QTest::newRow("end, home") << QList<int>{Qt::Key_Right, Qt::Key_End, Qt::Key_Home};
    }
    void keysMoveAsInATable()
    {
        QFETCH(QList<int>, keys);
        QList<Step> steps{[](QTableView *v) { v->setCurrentIndex(v->model()->index(0, 1)); }};
        for (int k : keys)
            steps << key(Qt::Key(k));
        Pair pair;
        COMPARE_RUNS(pair, steps);
    }

    // Home and End go to the first and last row, in the column they are in.
    void homeAndEndStayInTheirColumn()
    {
        Pair pair;
        QList<Snapshot> table, list;
        QVERIFY(pair.run({[](QTableView *v) { v->setCurrentIndex(v->model()->index(3, 2)); },
                          key(Qt::Key_End), key(Qt::Key_Home)},
                         table, list));
        QVERIFY2(list[1].place.startsWith(QStringLiteral("current %1,2 ").arg(kRows - 1)), qPrintable(list[1].place));
        QVERIFY2(list[2].place.startsWith(QStringLiteral("current 0,2 ")), qPrintable(list[2].place));
    }

    // Scrolling to a row by each hint, from the middle, then by the bars.
    void scrollingAsInATable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("hint");
        for (int row : {0, 7, 150, kRows - 2, kRows - 1})
            for (int hint : {int(QAbstractItemView::EnsureVisible), int(QAbstractItemView::PositionAtTop),
                             int(QAbstractItemView::PositionAtBottom), int(QAbstractItemView::PositionAtCenter)})
                QTest::addRow("row %d, hint %d", row, hint) << row << hint;
    }
    void scrollingAsInATable()
    {
        QFETCH(int, row);
        QFETCH(int, hint);
        Pair pair;
        COMPARE_RUNS(pair, (QList<Step>{
            [](QTableView *v) { v->scrollTo(v->model()->index(120, 0)); },
            [&](QTableView *v) { v->scrollTo(v->model()->index(row, 5), QAbstractItemView::ScrollHint(hint)); },
            [](QTableView *v) { v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum()); },
            [](QTableView *v) { v->horizontalScrollBar()->setValue(40); },
            [](QTableView *v) { v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() - 1); },
        }));
    }

    // A click selects the row under the pointer; one below the last row
    // changes nothing.
    void clicksSelectAsInATable()
    {
        Pair pair(5);
        QList<Step> steps;
        for (const QPoint at : {QPoint(30, 20), QPoint(400, 50), QPoint(30, 200), QPoint(200, 5)})
            steps << [at](QTableView *v) { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at); };
        COMPARE_RUNS(pair, steps);
    }

    // Rows added, removed, and all of them gone: the scroll range follows.
    void rowCountChangesAsInATable()
    {
        const auto model = [](QTableView *v) { return static_cast<QStandardItemModel *>(v->model()); };
        Pair pair(20);
        COMPARE_RUNS(pair, (QList<Step>{
            [](QTableView *v) { v->scrollToBottom(); },
            [&](QTableView *v) { model(v)->insertRows(0, 200); },
            [&](QTableView *v) { model(v)->removeRows(10, 205); },
            [&](QTableView *v) { model(v)->removeRows(0, model(v)->rowCount()); },
        }));
    }

    // A screen reader finds a table whose cells name their column.
    void cellsNameTheirColumn()
    {
        LogListView list;
        auto model = makeModel(30);
        QVERIFY(showOver(list, model.get()));
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 30);
        QAccessibleInterface *cell = table->tableInterface()->cellAt(12, 5);
        QVERIFY(cell && cell->tableCellInterface());
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("comment 12, a long one that runs past the edge"));
        const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->columnHeaderCells();
        // Made for the asker, who deletes them.
        const auto deleteHeaders = qScopeGuard([&] {
            for (QAccessibleInterface *header : headers)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
        });
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("Comments"));
        list.scrollTo(model->index(12, 5));
        QCOMPARE(cell->rect().center(), list.viewport()->mapToGlobal(list.visualRect(model->index(12, 5)).center()));
    }

    // The list keeps nothing per row: its row header never holds the rows,
    // and the last of many is still found.
    void noRecordPerRow()
    {
        LogListView list;
        auto model = makeModel(20000);
        QVERIFY(showOver(list, model.get()));
        QCOMPARE(list.verticalHeader()->count(), 0);
        list.scrollToBottom();
        QCOMPARE(list.indexAt(QPoint(1, list.viewport()->height() - 2)).row(), 19999);
    }
};

QTEST_MAIN(tst_LogListView)
#include "tst_loglistview.moc"
