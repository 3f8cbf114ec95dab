#include "ui/logmodule/LogController.h"

#include "ui/logmodule/CommentEdit.h"
#include "ui/logmodule/LogBackupCommands.h"
#include "ui/logmodule/LogCommandParts.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include "log/TestLog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace tw::ui {

LogController::LogController(QWidget *mainWindow)
    : QObject(mainWindow),
      m_mainWindow(mainWindow),
      m_window([this] {
          auto *window = new frmLog(log());
          connect(window, &frmLog::trendsRequested, this, &LogController::showTrends);
          return window;
      }),
      m_trends([this] {
          const std::shared_ptr<TestLog> testLog = log();
          return new TrendWindow(
              std::move(m_trendData),
              [testLog](qint64 id) -> std::optional<LogEntry> {
                  LogResult<LogEntry> found = testLog->entry(id);
                  return found.ok() ? std::optional<LogEntry>(found.value) : std::nullopt;
              },
              [testLog](const std::optional<LogDays> &days) {
                  const LogSpan span = days ? spanOf(*days) : LogSpan{};
                  return loadTrendData(*testLog, days ? &span : nullptr);
              });
      })
{
}

LogController::~LogController() = default;

std::shared_ptr<TestLog> LogController::log()
{
    if (!m_log) {
        m_log = std::make_shared<TestLog>(TestLog::defaultPath());
        m_log->setWaitNote([main = QPointer<QWidget>(m_mainWindow)](const QString &what) -> LogKeepGoing {
            QWidget *over = QApplication::activeWindow();
            auto note = std::make_shared<CopyProgress>(
                QStringLiteral("Waiting for another Tidewell window to finish %1\u2026").arg(what),
                QString::fromLatin1(kLogTitle), over ? over : main.data());
            return [note, keepGoing = note->keepGoing()] { return keepGoing(); };
        });
    }
    return m_log;
}

TestLog &LogController::testLog()
{
    return *log();
}

std::optional<LogEntry> LogController::askTimeAndComment(const ChemistryInputs &readings)
{
    auto *dialog = new CommentDialog(readings, m_mainWindow);
    // What was typed for an append that failed is offered again.
    dialog->setComment(m_keptComment);
    if (m_keptTestedAt)
        dialog->setTestedAt(*m_keptTestedAt);
    LogEntry typed;
    connect(dialog, &QDialog::accepted, dialog, [&typed, dialog] {
        typed.comment = dialog->comment();
        typed.testedAt = dialog->testedAt();
    });
    // The time is only kept when it was chosen (and can be read): else it
    // is now again.
    connect(dialog, &QDialog::finished, this, [this, dialog, offered = m_keptTestedAt.has_value()] {
        const QDateTime chosen = dialog->testedAt();
        m_keptTestedAt = (offered || dialog->timeChanged()) && chosen.isValid() ? std::optional(chosen)
                                                                                 : std::nullopt;
    });
    if (runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return typed;
}

void LogController::keepComment(const QString &comment, LogStatus &failed)
{
    m_keptComment = comment;
    if (comment.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(comment);
    failed.error += QStringLiteral("\n\nYour comment was not lost: it is on the clipboard, and "
                                   "the comment box offers it again when you next append the "
                                   "test.");
}

void LogController::append(const tw::ChemistryInputs &readings)
{
    // Every box below may outlive the main window, and this controller with
    // it: after each, go on only while it is still there.
    const QPointer<LogController> alive(this);
    // The same checks, and so the same messages, as "Calculate SI".
    if (const auto refusal = checkReadings(readings)) {
        showMessage(*refusal, m_mainWindow);
        return;
    }
    // Before the user types a comment for an entry that cannot be kept.
    LogStatus ready = log()->openForWriting();
    if (!ready.ok())
        ready.error = QStringLiteral("The test cannot be added to the log.\n\n") + ready.error;
    if (!reportLogStatus(ready, m_mainWindow))
        return;
    const std::optional<LogEntry> asked = askTimeAndComment(readings);
    if (!alive)
        return;
    if (!asked) {
        m_keptComment.clear();   // given up on purpose
        m_keptTestedAt.reset();
        return;
    }
    // Where the list puts it follows from its time.
    LogStatus added = log()->append(convertReadings(readings, &QString::fromStdString),
                                    asked->comment, asked->testedAt);
    if (!added.ok()) {
        keepComment(asked->comment, added);
        reportLogStatus(added, m_mainWindow);
        return;
    }
    m_keptComment.clear();
    m_keptTestedAt.reset();
    if (!reportLogStatus(added, m_mainWindow))
        return;
    showMessage(QStringLiteral("The test of %1 was added to the log.").arg(localTestTime(asked->testedAt)),
                QString::fromLatin1(kLogTitle), Message::Icon::None, m_mainWindow);
}

void LogController::viewLog()
{
    if (!reportLogStatus(log()->openForReading(), m_mainWindow))
        return;
    m_window.show();
}

void LogController::clearLog()
{
    // The open of a command: a damaged file is set aside here, not counted.
    if (!reportLogStatus(log()->openForReading(), m_mainWindow))
        return;
    const auto counted = log()->tally();
    if (!reportLogStatus(counted, m_mainWindow))
        return;
    const QString title = QStringLiteral("Clear Log");
    if (counted.value.count == 0) {
        showMessage(QStringLiteral("The test log is already empty."), title, Message::Icon::None,
                    m_mainWindow);
        return;
    }
    if (log()->isReadOnly()) {   // refused without asking
        reportLogStatus(log()->clear(), m_mainWindow);
        return;
    }
    const QString what = counted.value.count == 1
        ? QStringLiteral("its one entry")
        : QStringLiteral("all %1 entries").arg(counted.value.count);
    // Kept beside the log first, under a name told in the question.
    const QString copy = log()->safetyCopyPath(kBeforeClear);
    const QString question =
        QStringLiteral("The test log will be emptied: %1 will be deleted.\n\nA copy of the log "
                       "as it is now is kept first, at:\n%2\nRestore from backup, on the Log "
                       "menu of the log window, can bring it back from there.\n\nDo you want "
                       "to clear the log?")
            .arg(what, QDir::toNativeSeparators(copy));
    // The copy is made while the question is read; Cancel, or the window going
    // under the question, stops it and removes what it made.
    const std::shared_ptr<TestLog> testLog = log();
    LogSafetyCopy kept(testLog->filePath(), copy);
    kept.start();
    const QPointer<LogController> alive(this);
    if (!askToConfirm(question, title, title, m_mainWindow) || !alive)
        return;
    // Only what the question counted: entries another Tidewell added
    // meanwhile were never seen, so they stay.
    const auto cleared = clearKeepingACopy(*testLog, counted.value.newestId, kept, m_mainWindow);
    if (!alive || !reportLogStatus(cleared, m_mainWindow) || cleared.value.kept == 0)
        return;
    showMessage(cleared.value.kept == 1
                    ? QStringLiteral("The log was cleared. One entry added since the question "
                                     "was asked, in another Tidewell window, was kept.")
                    : QStringLiteral("The log was cleared. %1 entries added since the question "
                                     "was asked, in another Tidewell window, were kept.")
                          .arg(cleared.value.kept),
                title, Message::Icon::None, m_mainWindow);
}

void LogController::showTrends(QWidget *asker)
{
    LogResult<TrendData> data = loadTrendData(*log());
    if (!reportLogStatus(data, asker))
        return;
    if (m_trends.isOpen())
        m_trends.window()->setData(std::move(data.value));
    else
        m_trendData = std::move(data.value);
    m_trends.show();
}

} // namespace tw::ui
