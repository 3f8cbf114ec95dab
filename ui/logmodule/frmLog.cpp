/*
 * Shows a TestLog as a sorted list and lets its entries be edited, deleted, printed, exported and
 * backed up. LogTableModel supplies the rows; changes go to the log, and their status comes back
 * through reportWrite(). A stale status means the log has moved on from what the list shows, so
 * the list is refreshed before the message appears. showLogAsItIs() does that refresh, for
 * LogFollower too, but not while a comment is being typed. The constructor's steps build on each
 * other: the columns need the model, the menu bar takes over the list, buttons and context menu
 * actions, and the read-only note needs the client area.
 */
#include "ui/logmodule/frmLog.h"

#include "ui/shared/AppStyle.h"
#include "ui/logmodule/LogColumns.h"
#include "ui/logmodule/CsvExport.h"
#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/LogBackupCommands.h"
#include "ui/logmodule/LogCommentDelegate.h"
#include "ui/logmodule/LogFollower.h"
#include "ui/logmodule/LogUndoStack.h"
#include "ui/logmodule/LogListView.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/ReportPreview.h"
#include "ui/logmodule/TrendData.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/Twips.h"
#include "ui/shared/WindowParts.h"

#include "log/TestLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>

namespace tw::ui {

namespace {
constexpr int kCommentColumn = int(LogColumn::Comment);

// Tells whether a form was confirmed without a change: the time, the readings and the comment are
// what count.
bool sameEntry(const LogEntry &a, const LogEntry &b)
{
    return a.testedAt == b.testedAt && a.readings == b.readings && a.comment == b.comment;
}
// Cells leave the focus to the row.
template <class Delegate>
class RowFocusDelegate final : public Delegate
{
public:
    using Delegate::Delegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base fills in the option first and the flag is cleared afterwards, so the style
        // draws no focus frame around a single cell. It is a template because the comment column
        // has a delegate of its own and needs the same treatment.
        Delegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// One line of the list's text, as the item delegate sizes a cell.
int lineHeight(const QAbstractItemView *view)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).height();
}
} // namespace

frmLog::frmLog(std::shared_ptr<TestLog> log, QWidget *parent)
    : QWidget(parent), m_log(std::move(log))
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Pool Test Log"));
    applyFrame(this, FrameButtons::CloseOnly);

    // The list comes first, since the steps after it add columns, actions and connections to it.
    createList();
    createColumns();
    createButtons();
    createContextMenu();
    createMenuBar();
    createReadOnlyNote();
    setTabOrder(lvLog, cmdPrint);
    setTabOrder(cmdPrint, cmdClose);
    lvLog->setFocus();
}

void frmLog::createList()
{
    lvLog = new LogListView(this);
    lvLog->setObjectName(QStringLiteral("lvLog"));
    lvLog->setAccessibleName(QStringLiteral("Pool Test Log"));
    lvLog->setGeometry(twipsRect(0, 0, 9855, 2775));
    lvLog->setFont(verdanaFont(8.25));
    // Its text and background are the desktop's window colours (Text and
    // Base), inherited, never copied: copies would stay light when the
    // desktop turns dark.

    // A report list: one line per entry, whole rows selected.
    lvLog->setLineHeight(lineHeight(lvLog));
    lvLog->setWordWrap(false);
    lvLog->setCornerButtonEnabled(false);
    lvLog->setTabKeyNavigation(false);
    lvLog->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLog->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    lvLog->setContextMenuPolicy(Qt::CustomContextMenu);

    m_model = new LogTableModel(m_log, this);
    // Its first look comes before the list first reads the log.
    m_follower = new LogFollower(*m_log, this, [this] { return showLogAsItIs(); });
    // Queued, so that the model is done with the call in which it met the problem before a message
    // box opens or the list is reloaded.
    connect(m_model, &LogTableModel::problem, this, &frmLog::showProblem, Qt::QueuedConnection);
    lvLog->setItemDelegate(new RowFocusDelegate<QStyledItemDelegate>(this));
    m_commentDelegate = new RowFocusDelegate<LogCommentDelegate>(this);
    lvLog->setItemDelegateForColumn(kCommentColumn, m_commentDelegate);
    lvLog->setModel(m_model);
    lvLog->setEmptyText(QStringLiteral("The log has no entries yet. Record your water tests with "
                                       "\"Append to Log\" on the Chemistry tab, or bring them in "
                                       "with Import\u2026 on the Log menu."));

    // A new entry is selected wherever the order puts it, and the entries
    // in view stay in view (at the top of the list, the new one shows).
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // Taken before the insertion, because afterwards the same row number may stand for another
        // entry. An empty list gives -1.
        m_topRowBeforeInsert = lvLog->indexAt(QPoint(0, 0)).row();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int row) { keepViewAfterInsert(row); });
    // A reset can change whether the log may be written, so the note is worked out again.
    connect(m_log.get(), &TestLog::reset, this, &frmLog::showReadOnlyNote);
    connect(m_model, &LogTableModel::orderChanged, this, [this] {
        // Clearing the selection model drops the current row as well as the selection, which in
        // turn disables the commands that act on an entry.
        lvLog->selectionModel()->clear();
        lvLog->scrollToTop();
        lvLog->viewport()->update();
    });
}

void frmLog::keepViewAfterInsert(int row)
{
    // If row 10 was at the top and the new entry lands at row 3, the old top entry is now row 11,
    // so that row is scrolled to the top. An entry inserted below the top moves nothing above it.
    // At top row 0 nothing is scrolled, so a new first entry comes into view. The step of one
    // counts on one row per insertion.
    const int top = m_topRowBeforeInsert;
    if (top > 0 && row <= top)
        lvLog->scrollTo(m_model->index(top + 1, 0), QAbstractItemView::PositionAtTop);
    // With auto-scroll on, making the new row current would scroll to it and undo the placing
    // above.
    lvLog->setAutoScroll(false);
    lvLog->setCurrentIndex(m_model->index(row, 0));
    lvLog->setAutoScroll(true);
}

// Has to run after createMenuBar(), which creates the client area used as the label's parent.
void frmLog::createReadOnlyNote()
{
    // In the strip between the list and the buttons.
    lblReadOnly = new QLabel(m_clientArea);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setGeometry(twipsRect(60, 2790, 9795, 200));
    lblReadOnly->setTextFormat(Qt::PlainText);
    showReadOnlyNote();
}

void frmLog::showReadOnlyNote()
{
    QString note;
    // The cases cover the reasons without a default, so a compiler that checks enum switches can
    // point here when a reason is added. With no reason the text stays empty, which hides a note
    // left from before.
    switch (m_log->readOnlyReason()) {
    case TestLog::ReadOnlyReason::Newer:
        note = QStringLiteral("This log was written by a newer version of Tidewell, so it "
                              "cannot be changed here.");
        break;
    case TestLog::ReadOnlyReason::NotWritable:
        note = QStringLiteral("You may read this log file but not write it: the log cannot "
                              "be changed here.");
        break;
    case TestLog::ReadOnlyReason::None:
        break;
    }
    lblReadOnly->setText(note);
    lblReadOnly->setAccessibleName(note);
    lblReadOnly->setVisible(!note.isEmpty());
}

void frmLog::createColumns()
{
    QHeaderView *header = lvLog->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // The header has sections only once the list has its model, so the widths are set after
    // createList().
    for (int i = 0; i < kLogColumnCount; ++i)
        header->resizeSection(i, twips(kLogColumns[i].widthTwips));
    // Newest first; this sorts, and so loads, the list once.
    header->setSortIndicator(int(LogColumn::TestedAt), Qt::DescendingOrder);
    lvLog->setSortingEnabled(true);
}

void frmLog::createButtons()
{
    cmdPrint = addPlainButton(this, "cmdPrint", QStringLiteral("Print"),
                              twipsRect(2580, 3000, 1335, 375));
    cmdClose = addCloseButton(this, "cmdClose", twipsRect(5460, 3000, 1335, 375));
    connect(cmdPrint, &QPushButton::clicked, this, &frmLog::cmdPrint_Click);
}

// Creates the actions that createMenuBar() later puts into the menus as well. A shortcut needs a
// widget to belong to, so each action with one is also added to the window or to the list,
// depending on where its key should work.
void frmLog::createContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("logContextMenu"));
    m_editEntry = m_menu->addAction(QStringLiteral("Edit entry\u2026"));
    m_editEntry->setObjectName(QStringLiteral("actEditEntry"));
    m_editEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Works from anywhere in the window, unlike the keys below, which belong to the list.
    m_editEntry->setShortcutContext(Qt::WindowShortcut);
    addAction(m_editEntry);
    m_editComment = m_menu->addAction(QStringLiteral("Edit comment"));
    m_editComment->setObjectName(QStringLiteral("actEditComment"));
    m_deleteEntry = m_menu->addAction(QStringLiteral("Delete entry\u2026"));
    m_deleteEntry->setObjectName(QStringLiteral("actDeleteEntry"));
    m_deleteEntry->setShortcut(QKeySequence::Delete);
    // Limited to the list having the focus itself: while a comment is typed, the focus is in the
    // editor and Delete removes a character, not the entry.
    m_deleteEntry->setShortcutContext(Qt::WidgetShortcut);
    lvLog->addAction(m_deleteEntry);

    m_editComment->setShortcut(Qt::Key_F2);
    m_editComment->setShortcutContext(Qt::WidgetShortcut);
    lvLog->addAction(m_editComment);
    m_menu->addSeparator();
    m_showTrends = m_menu->addAction(QStringLiteral("Show trends\u2026"));
    m_showTrends->setObjectName(QStringLiteral("actShowTrends"));
    m_exportCsv = m_menu->addAction(QStringLiteral("Export to CSV\u2026"));
    m_exportCsv->setObjectName(QStringLiteral("actExportCsv"));
    // Shift+F10 opens it as the Menu key does.
    auto *openMenu = new QAction(this);
    openMenu->setObjectName(QStringLiteral("actContextMenu"));
    openMenu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    openMenu->setShortcutContext(Qt::WidgetShortcut);
    lvLog->addAction(openMenu);

    connect(m_editEntry, &QAction::triggered, this, &frmLog::editEntry);
    connect(m_editComment, &QAction::triggered, this, &frmLog::editComment);
    // The comment's own cell edits in place.
    connect(lvLog, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The action's state is checked because a double click does not pass through the action;
        // without that, a read-only log would still open the form.
        if (index.column() != kCommentColumn && m_editEntry->isEnabled())
            editEntry();
    });
    connect(m_deleteEntry, &QAction::triggered, this, &frmLog::deleteEntry);
    // The window only asks for the trends; whoever is connected to the signal opens them and gets
    // this window along with the request.
    connect(m_showTrends, &QAction::triggered, this, [this] { emit trendsRequested(this); });
    connect(m_exportCsv, &QAction::triggered, this, [this] { exportLogToCsv(*m_log, this); });
    connect(openMenu, &QAction::triggered, this, &frmLog::showContextMenuForCurrent);
    connect(lvLog, &QWidget::customContextMenuRequested, this, &frmLog::showContextMenu);
}

void frmLog::createMenuBar()
{
    // The list and the buttons move into a client area below the menu bar,
    // keeping their own places and sizes in it.
    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    const QSize client = twipsSize(9915, 3480);
    m_clientArea->setMinimumSize(client);
    for (QWidget *control : {static_cast<QWidget *>(lvLog), static_cast<QWidget *>(cmdPrint),
                             static_cast<QWidget *>(cmdClose)})
        control->setParent(m_clientArea);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("logMenuBar"));
    QMenu *logMenu = m_menuBar->addMenu(QStringLiteral("&Log"));
    logMenu->setObjectName(QStringLiteral("mnuLog"));
    QAction *print = logMenu->addAction(QStringLiteral("&Print\u2026"));
    print->setObjectName(QStringLiteral("actPrint"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // The same actions are in the context menu, so a new text here changes both places, and
    // enabling or disabling one has effect in both.
    m_showTrends->setText(QStringLiteral("Show &trends\u2026"));
    m_exportCsv->setText(QStringLiteral("&Export to CSV\u2026"));
    logMenu->addAction(m_showTrends);
    logMenu->addAction(m_exportCsv);
    logMenu->addSeparator();
    createOwnershipActions(logMenu);
    logMenu->addSeparator();
    QAction *close = logMenu->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("actClose"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // The menu items click the buttons, so the menu, the key and the button share one path, and a
    // disabled button blocks them all.
    connect(print, &QAction::triggered, cmdPrint, &QPushButton::click);
    connect(close, &QAction::triggered, cmdClose, &QPushButton::click);

    QMenu *entryMenu = m_menuBar->addMenu(QStringLiteral("&Entry"));
    entryMenu->setObjectName(QStringLiteral("mnuEntry"));
    m_editEntry->setText(QStringLiteral("Edit e&ntry\u2026"));
    m_editComment->setText(QStringLiteral("&Edit comment"));
    m_deleteEntry->setText(QStringLiteral("&Delete entry\u2026"));
    createUndoActions();
    entryMenu->addAction(m_undo);
    entryMenu->addAction(m_redo);
    entryMenu->addSeparator();
    entryMenu->addAction(m_editEntry);
    entryMenu->addAction(m_editComment);
    entryMenu->addAction(m_deleteEntry);

    // The layout manages the menu bar and the client area as a whole; inside that area the
    // controls stay at their fixed places.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_clientArea, 1);
    // The bar's height is added on top, or the client area would lose that much of its own height.
    resize(client.width(), client.height() + m_menuBar->sizeHint().height());

    // The selection model came with setModel(), so this connection has to come after createList().
    connect(lvLog->selectionModel(), &QItemSelectionModel::currentChanged, this, &frmLog::updateEntryActions);
    // A model reset drops the current row without a currentChanged signal, so it is watched
    // separately; otherwise the commands would stay enabled with no entry under them.
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmLog::updateEntryActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmLog::updateEntryActions);
    updateEntryActions();
}

void frmLog::createOwnershipActions(QMenu *logMenu)
{
    const auto add = [&](const QString &text, const char *name, void (*command)(TestLog &, QWidget *)) {
        QAction *action = logMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // The command is captured by value, since the parameter is gone once the helper returns. A
        // comment still being typed is finished first, so that a backup includes it and a restore
        // or import does not start with an open editor.
        connect(action, &QAction::triggered, this, [this, command] {
            m_commentDelegate->finishEditing();
            command(*m_log, this);
        });
        return action;
    };
    add(QStringLiteral("&Back up\u2026"), "actBackUp", &backUpLog);
    add(QStringLiteral("&Restore from backup\u2026"), "actRestore", &restoreLogFromBackup);
    add(QStringLiteral("&Import\u2026"), "actImport", &importIntoLog);
    logMenu->addSeparator();
    add(QStringLiteral("Open containing &folder\u2026"), "actOpenLogFolder", &openLogFolder);
    // Where the log lives, shown in the menu itself.
    QString where = QDir::toNativeSeparators(m_log->filePath());
    // A single "&" in a menu text marks an access key and is not shown, so each one in the path is
    // doubled: "Pool & Spa" goes in as "Pool && Spa" and reads as typed.
    QAction *location = logMenu->addAction(QStringLiteral("Log file: %1").arg(where.replace(QLatin1Char('&'), QStringLiteral("&&"))));
    location->setObjectName(QStringLiteral("actLogLocation"));
    location->setEnabled(false);
}

void frmLog::createUndoActions()
{
    // Entry > Undo and Redo: every change made here while the window is open.
    m_undoStack = new LogUndoStack(*m_log, this);
    m_undo = new QAction(this);
    m_undo->setObjectName(QStringLiteral("actUndo"));
    m_undo->setShortcut(QKeySequence::Undo);
    addAction(m_undo);
    m_redo = new QAction(this);
    m_redo->setObjectName(QStringLiteral("actRedo"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    addAction(m_redo);
    connect(m_undo, &QAction::triggered, this, [this] { replayChange(true); });
    connect(m_redo, &QAction::triggered, this, [this] { replayChange(false); });
    connect(m_undoStack, &LogUndoStack::changed, this, &frmLog::updateUndoActions);
    updateUndoActions();
}

void frmLog::updateUndoActions()
{
    // The stack may hold changes while the log cannot be written, so both conditions have to be
    // met.
    const bool writable = !m_log->isReadOnly();
    m_undo->setText(m_undoStack->undoText());
    m_undo->setEnabled(writable && m_undoStack->canUndo());
    m_redo->setText(m_undoStack->redoText());
    m_redo->setEnabled(writable && m_undoStack->canRedo());
}

// Shared by both directions; `undoing` picks the action and the stack's call. The action's own
// state is the test, so the rules of updateUndoActions() hold here too.
void frmLog::replayChange(bool undoing)
{
    if (!(undoing ? m_undo : m_redo)->isEnabled())
        return;
    m_commentDelegate->finishEditing();
    // The stack gets this window for anything it has to ask or tell, and the window may be gone
    // when it returns. The pointer is tested before any member is used again.
    const QPointer<frmLog> alive(this);
    const LogStatus st = undoing ? m_undoStack->undo(this) : m_undoStack->redo(this);
    if (alive && reportWrite(st, this))
        selectEntry(m_undoStack->lastEntry());
}

void frmLog::selectEntry(std::optional<qint64> id)
{
    // No id and an id that is no longer in the list both end as -1, and the selection then stays
    // as it is.
    const int row = id ? m_model->findRow(*id) : -1;
    if (row < 0)
        return;
    lvLog->setCurrentIndex(m_model->index(row, 0));
    // Scrolling is asked for separately, because setting a row that is already current does not
    // move the list.
    lvLog->scrollTo(lvLog->currentIndex());
}

bool frmLog::reportWrite(const LogStatus &status, QWidget *over)
{
    // The list first, so that it shows the log as it is once the box says so.
    if (status.stale && !m_follower->checkNow())
        showLogAsItIs();
    return reportLogStatus(status, over);
}

// Reloads the rows while keeping the current entry and the scroll position. Row numbers may mean
// other entries afterwards, so entries are remembered by id and looked up again. Returns false,
// with nothing touched, if a comment is being typed, since a reload would take away the editor and
// its text.
bool frmLog::showLogAsItIs()
{
    // A closed editor waits hidden for its deletion.
    const auto *typing = lvLog->viewport()->findChild<QWidget *>(QStringLiteral("commentEditor"));
    if (typing && typing->isVisible())
        return false;
    const auto idAt = [this](int row) -> std::optional<qint64> {
        const QVariant id = row >= 0 ? m_model->index(row, 0).data(LogTableModel::EntryIdRole) : QVariant();
        return id.isValid() ? std::optional(id.toLongLong()) : std::nullopt;
    };
    const QModelIndex current = lvLog->currentIndex();
    const int top = lvLog->rowAtY(0);
    const std::optional<qint64> currentId = idAt(current.row());
    const std::optional<qint64> topId = idAt(top);
    // The rows and indexes read above are out of date from here on; only the ids and plain numbers
    // are used to find places in the new list.
    m_model->reload();
    int newTop = -1;
    if (const int row = currentId ? m_model->findRow(*currentId) : -1; row >= 0) {
        // Auto-scroll is off so that the one scroll at the end decides the position.
        lvLog->setAutoScroll(false);
        lvLog->setCurrentIndex(m_model->index(row, std::max(current.column(), 0)));
        lvLog->setAutoScroll(true);
        // Keeps the current entry at the same height in the view: at row 12 with row 10 on top it
        // stood two lines down, so if it is now at row 15, row 13 goes to the top.
        newTop = std::max(0, row - std::max(0, current.row() - top));
    }
    // If the current entry is gone or there was none, the entry that was on top takes its place as
    // the guide.
    if (newTop < 0 && topId)
        newTop = m_model->findRow(*topId);
    // If that one is gone too, the old row number is used, capped at the last row: top row 30 in a
    // list now 20 long gives row 19. An empty list gives -1, and nothing is scrolled.
    if (newTop < 0 && top >= 0)
        newTop = std::min(top, m_model->rowCount() - 1);
    if (newTop >= 0)
        lvLog->scrollTo(m_model->index(newTop, 0), QAbstractItemView::PositionAtTop);
    return true;
}

void frmLog::updateEntryActions()
{
    const bool onEntry = lvLog->currentIndex().isValid() && !m_log->isReadOnly();
    m_editEntry->setEnabled(onEntry);
    m_editComment->setEnabled(onEntry);
    m_deleteEntry->setEnabled(onEntry);
}

std::optional<LogEntry> frmLog::currentEntry(bool *stale) const
{
    // `stale` is passed on to the model and left untouched when there is no current row, so
    // callers set it to false beforehand.
    const QModelIndex current = lvLog->currentIndex();
    return current.isValid() ? m_model->entryAt(current.row(), stale) : std::nullopt;
}

LogSort frmLog::sortOrder() const
{
    return m_model->sortOrder();
}

void frmLog::showContextMenu(const QPoint &pos)
{
    // The clicked row becomes current before the menu opens, because the menu's commands act on
    // the current row and not on the click.
    const QModelIndex at = lvLog->indexAt(pos);
    if (at.isValid())
        lvLog->setCurrentIndex(at);
    updateEntryActions();
    // A click beside the rows offers no entry to act on.
    if (!at.isValid()) {
        m_editEntry->setEnabled(false);
        m_editComment->setEnabled(false);
        m_deleteEntry->setEnabled(false);
    }
    m_menu->popup(lvLog->viewport()->mapToGlobal(pos));
}

void frmLog::showContextMenuForCurrent()
{
    const QModelIndex current = lvLog->currentIndex();
    const QRect row = current.isValid() ? lvLog->visualRect(current) : QRect();
    updateEntryActions();
    // Opens at the lower left corner of the current row, which leaves the row readable, or at the
    // list's corner if there is none.
    m_menu->popup(lvLog->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
}

void frmLog::editComment()
{
    const QModelIndex current = lvLog->currentIndex();
    if (!current.isValid())
        return;
    // The editor belongs to the comment column, so the current cell moves there first, whichever
    // column was current.
    const QModelIndex cell = m_model->index(current.row(), kCommentColumn);
    lvLog->setCurrentIndex(cell);
    lvLog->edit(cell);
}

void frmLog::editEntry()
{
    bool stale = false;
    const std::optional<LogEntry> entry = currentEntry(&stale);
    if (stale)
        reportWrite(changedElsewhere(), this);
    if (!entry)
        return;
    // A comment being typed in place is saved first; a closed editor waits
    // hidden for its deletion and has nothing to save.
    const auto *typing = lvLog->viewport()->findChild<QWidget *>(QStringLiteral("commentEditor"));
    if (typing && typing->isVisible())
        m_commentDelegate->finishEditing();
    // The form outlives this function, as open() returns at once, so the entry is captured as a
    // copy. It also serves as the state the change is based on, which lets the log report a stale
    // entry.
    auto *dialog = new EntryDialog(*entry, [this, was = *entry](const LogEntry &changed, QWidget *form) {
        if (sameEntry(changed, was))
            return true;   // nothing to write
        const LogStatus st = m_log->updateEntry(was, changed);
        if (!st.stale)
            return reportLogStatus(st, form);
        // The form shows an entry that is no more: it closes, and the list
        // shows the one there now.
        const QPointer<QWidget> open(form);
        reportWrite(st, form);
        // Rejecting leaves out the accepted signal, so the scroll meant for a saved entry does not
        // run.
        if (auto *shown = qobject_cast<QDialog *>(open.data()))
            shown->reject();
        return false;
    }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The edited entry stays the current row wherever the order moves it.
    connect(dialog, &QDialog::accepted, this, [this] { lvLog->scrollTo(lvLog->currentIndex()); });
    dialog->open();
}

// Asks first and removes later, in the callback. That callback holds a copy of the entry named in
// the question, so the answer applies to that entry even if another row has become current in the
// meantime.
void frmLog::deleteEntry()
{
    bool stale = false;
    const std::optional<LogEntry> entry = currentEntry(&stale);
    if (stale)
        reportWrite(changedElsewhere(), this);
    if (!entry)
        return;
    // The values go into one arg() call, which fills all the places in a single pass; a "%"
    // followed by a digit inside a reading is therefore not taken for a place to fill.
    const QString question =
        QStringLiteral("Delete the entry of %1?\n\npH %2, Temp %3, CH %4, TA %5\n\nEntry > "
                       "Undo can bring it back while this window is open.")
            .arg(localTestTime(entry->testedAt), entry->readings.ph, entry->readings.temp,
                 entry->readings.calcium, entry->readings.alkalinity);
    // Asked without a nested event loop: the window may close while the
    // question is up, and takes the question with it.
    askToConfirm(question, QStringLiteral("Delete entry"), QStringLiteral("Delete"), this,
                 [this, shown = *entry] { reportWrite(m_log->remove(shown), this); });
}

void frmLog::cmdPrint_Click()
{
    // A comment still being typed is finished before the report's source is set up, so that it can
    // be printed with the rest. The report then follows the list's present sort order.
    m_commentDelegate->finishEditing();
    // The report reads one moment of the log a page at a time as it is
    // laid out and painted; here only what page 1 needs: the count.
    auto source = logReportSource(m_log, sortOrder(), QDateTime::currentDateTime());
    // Without a readable source no preview opens; the message is all that happens.
    if (!reportLogStatus(source, this))
        return;
    // On the heap and owned by the window: closing the window during the
    // preview deletes the preview once, with the window.
    runDialog(new ReportPreview(std::move(source.value), this));
}

// Problems met by the model take the same way as failed writes, so a stale status refreshes the
// list here too.
void frmLog::showProblem(const tw::LogStatus &status)
{
    reportWrite(status, this);
}

void frmLog::closeEvent(QCloseEvent *event)
{
    // A comment still being typed is saved, not lost.
    m_commentDelegate->finishEditing();
    QWidget::closeEvent(event);
}

} // namespace tw::ui
