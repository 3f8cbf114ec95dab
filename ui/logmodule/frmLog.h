// View > "View Log": the test log as a list, newest entry first, with its
// comments editable in place, entries deletable, a printed report, and
// Undo and Redo of every change made while it is open. It follows the log
// as other Tidewells change it (LogFollower).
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
class LogFollower;
class LogListView;
class LogUndoStack;

class frmLog : public QWidget {
    Q_OBJECT
public:
    explicit frmLog(std::shared_ptr<TestLog> log, QWidget *parent = nullptr);

    // The menu an entry's right-click (or the Menu key, or Shift+F10) opens.
    QMenu *contextMenu() const { return m_menu; }
    // Above the client area, which keeps the list and buttons where they were.
    QMenuBar *menuBar() const { return m_menuBar; }
    // The selected entry as the list shows it, its comment whole; nullopt
    // (`stale` set) when the log no longer holds it so.
    std::optional<LogEntry> currentEntry(bool *stale = nullptr) const;
    // The order the list shows, for commands that take all entries.
    LogSort sortOrder() const;
    TestLog &testLog() const { return *m_log; }
    LogTableModel *model() const { return m_model; }
    LogFollower *follower() const { return m_follower; }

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
    void createUndoActions();
    void updateUndoActions();
    // Entry > Undo (or Redo) of the last change done (or the next undone).
    void replayChange(bool undoing);
    void selectEntry(std::optional<qint64> id);
    void showProblem(const tw::LogStatus &status);
    // Tells the user how a write went; one refused because the entry was
    // changed elsewhere first has the list show the log as it is.
    bool reportWrite(const tw::LogStatus &status, QWidget *over);
    // The log read afresh, the current entry and the rows in view kept
    // where they still are; false while a comment is typed in place.
    bool showLogAsItIs();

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
    QAction *m_redo = nullptr;
    LogUndoStack *m_undoStack = nullptr;
    LogFollower *m_follower = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QWidget *m_clientArea = nullptr;
};

} // namespace tw::ui
