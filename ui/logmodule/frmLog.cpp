#include "ui/logmodule/frmLog.h"

#include "ui/shared/AppStyle.h"
#include "ui/logmodule/LogColumns.h"
#include "ui/logmodule/CsvExport.h"
#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/LogBackupCommands.h"
#include "ui/logmodule/LogCommentDelegate.h"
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
#include <QVBoxLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>

namespace tw::ui {

namespace {
constexpr int kCommentColumn = int(LogColumn::Comment);

bool sameEntry(const LogEntry &a, const LogEntry &b)
{
    return a.testedAt == b.testedAt && a.readings.ph == b.readings.ph
        && a.readings.temp == b.readings.temp && a.readings.calcium == b.readings.calcium
        && a.readings.alkalinity == b.readings.alkalinity && a.comment == b.comment;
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
    QPalette palette = lvLog->palette();
    palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    lvLog->setPalette(palette);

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
        m_topRowBeforeInsert = lvLog->indexAt(QPoint(0, 0)).row();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int row) { keepViewAfterInsert(row); });
    connect(m_log.get(), &TestLog::reset, this, &frmLog::showReadOnlyNote);
    connect(m_model, &LogTableModel::orderChanged, this, [this] {
        lvLog->selectionModel()->clear();
        lvLog->scrollToTop();
        lvLog->viewport()->update();
    });
}

void frmLog::keepViewAfterInsert(int row)
{
    const int top = m_topRowBeforeInsert;
    if (top > 0 && row <= top)
        lvLog->scrollTo(m_model->index(top + 1, 0), QAbstractItemView::PositionAtTop);
    lvLog->setAutoScroll(false);
    lvLog->setCurrentIndex(m_model->index(row, 0));
    lvLog->setAutoScroll(true);
}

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

void frmLog::createContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("logContextMenu"));
    m_editEntry = m_menu->addAction(QStringLiteral("Edit entry\u2026"));
    m_editEntry->setObjectName(QStringLiteral("actEditEntry"));
    m_editEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_editEntry->setShortcutContext(Qt::WindowShortcut);
    addAction(m_editEntry);
    m_editComment = m_menu->addAction(QStringLiteral("Edit comment"));
    m_editComment->setObjectName(QStringLiteral("actEditComment"));
    m_deleteEntry = m_menu->addAction(QStringLiteral("Delete entry\u2026"));
    m_deleteEntry->setObjectName(QStringLiteral("actDeleteEntry"));
    m_deleteEntry->setShortcut(QKeySequence::Delete);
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
        if (index.column() != kCommentColumn && m_editEntry->isEnabled())
            editEntry();
    });
    connect(m_deleteEntry, &QAction::triggered, this, &frmLog::deleteEntry);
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
    connect(print, &QAction::triggered, cmdPrint, &QPushButton::click);
    connect(close, &QAction::triggered, cmdClose, &QPushButton::click);

    QMenu *entryMenu = m_menuBar->addMenu(QStringLiteral("&Entry"));
    entryMenu->setObjectName(QStringLiteral("mnuEntry"));
    m_editEntry->setText(QStringLiteral("Edit e&ntry\u2026"));
    m_editComment->setText(QStringLiteral("&Edit comment"));
    m_deleteEntry->setText(QStringLiteral("&Delete entry\u2026"));
    entryMenu->addAction(m_undo);
    entryMenu->addSeparator();
    entryMenu->addAction(m_editEntry);
    entryMenu->addAction(m_editComment);
    entryMenu->addAction(m_deleteEntry);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_clientArea, 1);
    resize(client.width(), client.height() + m_menuBar->sizeHint().height());

    connect(lvLog->selectionModel(), &QItemSelectionModel::currentChanged, this, &frmLog::updateEntryActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmLog::updateEntryActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmLog::updateEntryActions);
    updateEntryActions();
}

void frmLog::createOwnershipActions(QMenu *logMenu)
{
    const auto add = [&](const QString &text, const char *name, void (*command)(TestLog &, QWidget *)) {
        QAction *action = logMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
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
    QAction *location = logMenu->addAction(QStringLiteral("Log file: %1").arg(where.replace(QLatin1Char('&'), QStringLiteral("&&"))));
    location->setObjectName(QStringLiteral("actLogLocation"));
    location->setEnabled(false);

    // Entry > Undo: the last delete or edit made here, while the window is open.
    m_undo = new QAction(QStringLiteral("&Undo"), this);
    m_undo->setObjectName(QStringLiteral("actUndo"));
    m_undo->setShortcut(QKeySequence::Undo);
    addAction(m_undo);
    connect(m_undo, &QAction::triggered, this, &frmLog::undoLastChange);
    connect(m_log.get(), &TestLog::entryOverwritten, this, &frmLog::rememberForUndo);
    // After a clear, a restore or an import the entry may mean nothing.
    connect(m_log.get(), &TestLog::reset, this, &frmLog::forgetUndo);
    forgetUndo();
}

void frmLog::rememberForUndo(const LogEntry &before, bool removed)
{
    m_undoBefore = before;
    m_undoRemoved = removed;
    m_undo->setText(removed ? QStringLiteral("&Undo delete") : QStringLiteral("&Undo edit"));
    m_undo->setEnabled(!m_log->isReadOnly());
}

void frmLog::forgetUndo()
{
    m_undoBefore.reset();
    m_undo->setText(QStringLiteral("&Undo"));
    m_undo->setEnabled(false);
}

void frmLog::undoLastChange()
{
    if (!m_undoBefore)
        return;
    m_commentDelegate->finishEditing();
    const LogEntry before = *m_undoBefore;
    const LogStatus st = m_log->putBack(before);
    if (!reportLogStatus(st, this))
        return;
    forgetUndo();
    const int row = m_model->rowOf(before.id);
    if (row >= 0)
        lvLog->setCurrentIndex(m_model->index(row, 0));
}

void frmLog::updateEntryActions()
{
    const bool onEntry = lvLog->currentIndex().isValid() && !m_log->isReadOnly();
    m_editEntry->setEnabled(onEntry);
    m_editComment->setEnabled(onEntry);
    m_deleteEntry->setEnabled(onEntry);
}

std::optional<LogEntry> frmLog::currentEntry() const
{
    const QModelIndex current = lvLog->currentIndex();
    return current.isValid() ? m_model->entryAt(current.row()) : std::nullopt;
}

LogSort frmLog::sortOrder() const
{
    return m_model->sortOrder();
}

void frmLog::showContextMenu(const QPoint &pos)
{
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
    m_menu->popup(lvLog->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
}

void frmLog::editComment()
{
    const QModelIndex current = lvLog->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex cell = m_model->index(current.row(), kCommentColumn);
    lvLog->setCurrentIndex(cell);
    lvLog->edit(cell);
}

void frmLog::editEntry()
{
    const std::optional<LogEntry> entry = currentEntry();
    if (!entry)
        return;
    // A comment being typed in place is saved first; a closed editor waits
    // hidden for its deletion and has nothing to save.
    const auto *typing = lvLog->viewport()->findChild<QWidget *>(QStringLiteral("commentEditor"));
    if (typing && typing->isVisible())
        m_commentDelegate->finishEditing();
    auto *dialog = new EntryDialog(*entry, [this, was = *entry](const LogEntry &changed, QWidget *form) {
        if (sameEntry(changed, was))
            return true;   // nothing to write
        return reportLogStatus(m_log->updateEntry(changed), form);
    }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The edited entry stays the current row wherever the order moves it.
    connect(dialog, &QDialog::accepted, this, [this] { lvLog->scrollTo(lvLog->currentIndex()); });
    dialog->open();
}

void frmLog::deleteEntry()
{
    const std::optional<LogEntry> entry = currentEntry();
    if (!entry)
        return;
    const QString question =
        QStringLiteral("Delete the entry of %1?\n\npH %2, Temp %3, CH %4, TA %5\n\nEntry > "
                       "Undo can bring it back while this window is open.")
            .arg(localTestTime(entry->testedAt), entry->readings.ph, entry->readings.temp,
                 entry->readings.calcium, entry->readings.alkalinity);
    // Asked without a nested event loop: the window may close while the
    // question is up, and takes the question with it.
    askToConfirm(question, QStringLiteral("Delete entry"), QStringLiteral("Delete"), this,
                 [this, id = entry->id] { reportLogStatus(m_log->remove(id), this); });
}

void frmLog::cmdPrint_Click()
{
    m_commentDelegate->finishEditing();
    // The report reads the log a page at a time as it is laid out and
    // painted; here only what page 1 needs: the count and the charts.
    auto source = logReportSource(m_log, sortOrder(), QDateTime::currentDateTime());
    if (!reportLogStatus(source, this))
        return;
    // On the heap and owned by the window: closing the window during the
    // preview deletes the preview once, with the window.
    runDialog(new ReportPreview(std::move(source.value), this));
}

void frmLog::showProblem(const tw::LogStatus &status)
{
    reportLogStatus(status, this);
}

void frmLog::closeEvent(QCloseEvent *event)
{
    // A comment still being typed is saved, not lost.
    m_commentDelegate->finishEditing();
    QWidget::closeEvent(event);
}

} // namespace tw::ui
