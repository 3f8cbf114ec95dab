/*
 * Keeps the changes made to the log as a list of steps, recorded from the log's own signals, and
 * replays them backward or forward. m_done splits the list: the steps below it can be undone,
 * those from it on redone. A replay writes through the same log, so its signals come back to the
 * handlers that record; m_replaying makes them hand over the result or stay quiet, not add a step.
 */
#include "ui/logmodule/LogUndoStack.h"

#include "ui/logmodule/LogCommandParts.h"

#include <QPointer>

#include <utility>

namespace tw::ui {

namespace {

bool onlyTheCommentDiffers(const LogEntry &a, const LogEntry &b)
{
    // The comments themselves are not compared, so two equal entries pass as well.
    return a.testedAt == b.testedAt && a.readings == b.readings;
}

} // namespace

LogUndoStack::LogUndoStack(TestLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    connect(&log, &TestLog::entryWritten, this, [this](const LogChange &change) {
        if (m_replaying)
            m_replayed = change;
        else
            record(EntryStep{change.before, change.after});
    });
    connect(&log, &TestLog::entriesImported, this, [this](const LogImportedSpan &span) {
        if (m_replaying)
            return;
        record(ImportStep{span, std::nullopt});
        // The next reset is taken as the import's own and leaves the steps alone; one after that
        // clears them.
        m_importResetDue = true;
    });
    connect(&log, &TestLog::reset, this, [this] {
        if (m_replaying || std::exchange(m_importResetDue, false))
            return;
        // Cleared, restored, or a fresh log begun: the steps were of a log
        // that is no more.
        forgetAll();
    });
}

void LogUndoStack::record(Step step)
{
    // With five steps and m_done at 3, steps 3 and 4 are dropped, the new one becomes step 3 and
    // m_done 4.
    m_steps.resize(m_done);   // what was undone can no longer be redone
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    emit changed();
}

void LogUndoStack::forgetAll()
{
    m_steps.clear();
    m_done = 0;
    emit changed();
}

QString LogUndoStack::describe(const Step &step, bool undoing)
{
    if (const auto *import = std::get_if<ImportStep>(&step))
        return QStringLiteral("import of %1").arg(entries(import->span.count));
    // At least one side must be set: the code below falls back from one to the other without a
    // check.
    const auto &e = std::get<EntryStep>(step);
    // The entry as the list shows it now.
    const LogEntry &named = undoing ? (e.after ? *e.after : *e.before) : (e.before ? *e.before : *e.after);
    const QString what = !e.before ? QStringLiteral("append")
        : !e.after                 ? QStringLiteral("delete")
        : onlyTheCommentDiffers(*e.before, *e.after) ? QStringLiteral("comment edit")
                                                     : QStringLiteral("edit");
    return QStringLiteral("%1 of %2").arg(what, localTestTime(named.testedAt));
}

QString LogUndoStack::undoText() const
{
    return canUndo() ? QStringLiteral("&Undo ") + describe(m_steps[m_done - 1], true)
                     : QStringLiteral("&Undo");
}

QString LogUndoStack::redoText() const
{
    return canRedo() ? QStringLiteral("&Redo ") + describe(m_steps[m_done], false)
                     : QStringLiteral("&Redo");
}

LogStatus LogUndoStack::undo(QWidget *parent)
{
    return canUndo() ? replay(true, parent) : LogStatus{};
}

LogStatus LogUndoStack::redo(QWidget *parent)
{
    return canRedo() ? replay(false, parent) : LogStatus{};
}

LogStatus LogUndoStack::replay(bool undoing, QWidget *parent)
{
    // Tells after the replay whether this object still exists, before the bookkeeping below uses
    // its members.
    const QPointer<LogUndoStack> alive(this);
    const size_t at = undoing ? m_done - 1 : m_done;
    m_replaying = true;
    m_replayed.reset();
    m_stopped = false;
    m_lastEntry.reset();
    LogStatus st = std::holds_alternative<EntryStep>(m_steps[at])
        ? replayEntry(std::get<EntryStep>(m_steps[at]), undoing)
        : replayImport(std::get<ImportStep>(m_steps[at]), undoing, parent);
    if (!alive)
        return {};
    m_replaying = false;
    if (st.stale) {
        // It can never be done now: the steps before it still can.
        m_steps.erase(m_steps.begin() + qsizetype(at));
        // With m_done at 3, a stale undo erases step 2 and m_done falls to 2; a stale redo erases
        // step 3 and m_done stays, now at the step that followed.
        if (undoing)
            --m_done;
        emit changed();
        return st;
    }
    // m_done stays put, so the same step can be tried again.
    if (!st.ok() || m_stopped)
        return st;
    m_done = undoing ? at : at + 1;
    emit changed();
    return st;
}

LogStatus LogUndoStack::replayEntry(EntryStep &step, bool undoing)
{
    // An empty side stands for no entry: undoing an append goes from its `after` to nothing.
    const std::optional<LogEntry> &now = undoing ? step.after : step.before;
    std::optional<LogEntry> &wanted = undoing ? step.before : step.after;
    const LogStatus st = m_log.putBack(now, wanted);
    if (!st.ok())
        return st;
    m_lastEntry = wanted ? std::optional(wanted->id) : std::nullopt;
    // As stored, which the step's next replay finds there.
    if (m_replayed)
        wanted = m_replayed->after;
    return st;
}

LogStatus LogUndoStack::replayImport(ImportStep &step, bool undoing, QWidget *parent)
{
    const QString what = describe(step, undoing);
    if (undoing) {
        LogResult<LogEntryBatch> taken;
        {
            CopyProgress progress(QStringLiteral("Undoing the %1\u2026").arg(what),
                                  QStringLiteral("Undo"), parent);
            taken = m_log.takeBackImport(step.span, progress.keepGoing());
        }
        // A success that took nothing out counts as stopped, and the import stays undoable.
        m_stopped = taken.ok() && taken.value.span.count == 0;
        if (taken.ok() && !m_stopped)
            step.takenOut = std::move(taken.value);
        return taken;
    }
    LogResult<LogImportedSpan> put;
    {
        CopyProgress progress(QStringLiteral("Redoing the %1\u2026").arg(what), QStringLiteral("Redo"),
                              parent);
        // Set by the undo that made this redo possible.
        put = m_log.putBackImport(*step.takenOut, progress.keepGoing());
    }
    m_stopped = put.ok() && put.value.count == 0;
    // A failed or stopped redo keeps the batch, which the next try needs.
    if (put.ok() && !m_stopped)
        step.takenOut.reset();
    return put;
}

} // namespace tw::ui
