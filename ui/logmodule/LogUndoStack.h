// Entry > Undo and Redo in the log window: every change made to the log in
// this program while the window is open — an append from the Chemistry
// tab, a delete, a comment or an entry edited, an import — can be undone
// and redone, back and forth, each as a durable write. Each undo and redo
// changes an entry only while it is exactly as the step left it (TestLog
// checks that in the write's own transaction); a step another window's
// change got in the way of is refused and dropped, the rest stay.
//
// A stack of its own, not QUndoStack: QUndoCommand's undo() and redo()
// cannot refuse (the stack moves on regardless), push() would do the change
// a second time, and an import's undo runs behind a progress dialog that
// can be cancelled, leaving the stack where it was.
#pragma once

#include "log/TestLog.h"

#include <QObject>

#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace tw::ui {

class LogUndoStack final : public QObject {
    Q_OBJECT
public:
    explicit LogUndoStack(TestLog &log, QObject *parent = nullptr);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    // The menu's words: "&Undo delete of 2026-06-01 09:15"; "&Undo" alone
    // when there is nothing to undo.
    QString undoText() const;
    QString redoText() const;

    // The last step done undone (or the next redone): its status for the
    // user, `stale` set when another window's change refused it. An
    // import's runs behind a progress dialog over `parent`.
    LogStatus undo(QWidget *parent);
    LogStatus redo(QWidget *parent);
    // The entry the last undo or redo left in the list (none: it went).
    std::optional<qint64> lastEntry() const { return m_lastEntry; }

signals:
    void changed();

private:
    struct EntryStep {
        std::optional<LogEntry> before, after;
    };
    struct ImportStep {
        LogImportedSpan span;
        std::optional<LogEntryBatch> takenOut;   // while undone
    };
    using Step = std::variant<EntryStep, ImportStep>;

    void record(Step step);
    void forgetAll();
    static QString describe(const Step &step, bool undoing);
    LogStatus replay(bool undoing, QWidget *parent);
    LogStatus replayEntry(EntryStep &step, bool undoing);
    LogStatus replayImport(ImportStep &step, bool undoing, QWidget *parent);

    TestLog &m_log;
    std::vector<Step> m_steps;
    size_t m_done = 0;   // steps [0, m_done) are done, the rest undone
    bool m_replaying = false;
    bool m_importResetDue = false;   // the reset an import sends after its step
    bool m_stopped = false;   // the replay's progress dialog was cancelled
    std::optional<LogChange> m_replayed;
    std::optional<qint64> m_lastEntry;
};

} // namespace tw::ui
