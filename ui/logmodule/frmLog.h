// View > "View Log": the test log as a list, newest entry first, with its
// comments editable in place, entries deletable, and a printed report.
#pragma once

#include "log/LogTypes.h"

#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace tw {
class TestLog;
}

namespace tw::ui {

class LogTableModel;
class LogCommentDelegate;
class LogListView;

class frmLog : public QWidget {
    Q_OBJECT
public:
    explicit frmLog(std::shared_ptr<TestLog> log, QWidget *parent = nullptr);

    // The menu an entry's right-click (or the Menu key, or Shift+F10) opens.
    QMenu *contextMenu() const { return m_menu; }
    // Above the client area, which keeps the list and buttons where they were.
    QMenuBar *menuBar() const { return m_menuBar; }
    // The selected entry, its comment whole.
    std::optional<LogEntry> currentEntry() const;
    // The order the list shows, for commands that take all entries.
    LogSort sortOrder() const;
    TestLog &testLog() const { return *m_log; }
    LogTableModel *model() const { return m_model; }

signals:
    // "Show trends…" was chosen here.
    void trendsRequested(QWidget *asker);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createList();
    void createColumns();
    void createButtons();
    void createContextMenu();
    void createMenuBar();
    void updateEntryActions();
    void createReadOnlyNote();
    void showReadOnlyNote();
    void keepViewAfterInsert(int row);

    void showContextMenu(const QPoint &pos);
    void showContextMenuForCurrent();
    void editEntry();
    void editComment();
    void deleteEntry();
    void cmdPrint_Click();
    void createOwnershipActions(QMenu *logMenu);
    void rememberForUndo(const tw::LogEntry &before, bool removed);
    void forgetUndo();
    void undoLastChange();
    void showProblem(const tw::LogStatus &status);

    std::shared_ptr<TestLog> m_log;
    LogTableModel *m_model = nullptr;
    LogCommentDelegate *m_commentDelegate = nullptr;
    LogListView *lvLog = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdClose = nullptr;
    QLabel *lblReadOnly = nullptr;
    int m_topRowBeforeInsert = -1;
    QMenu *m_menu = nullptr;
    QAction *m_editEntry = nullptr;
    QAction *m_editComment = nullptr;
    QAction *m_deleteEntry = nullptr;
    QAction *m_showTrends = nullptr;
    QAction *m_exportCsv = nullptr;
    QAction *m_undo = nullptr;
    // The last delete or edit made in this window, as the entry was before.
    std::optional<LogEntry> m_undoBefore;
    bool m_undoRemoved = false;
    QMenuBar *m_menuBar = nullptr;
    QWidget *m_clientArea = nullptr;
};

} // namespace tw::ui
