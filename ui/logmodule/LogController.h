// The test log's commands: "Append to Log" on the Chemistry tab, "View Log"
// and "Clear Log" on the View menu. The log file is opened on first use,
// not at start-up.
#pragma once

#include "ui/shared/SingleInstance.h"
#include "ui/logmodule/TrendData.h"
#include "ui/logmodule/TrendWindow.h"
#include "ui/logmodule/frmLog.h"

#include "core/Chemistry.h"

#include <QObject>

#include <memory>
#include <optional>

class QWidget;

namespace tw {
class TestLog;
}

namespace tw::ui {

class LogController : public QObject {
    Q_OBJECT
public:
    explicit LogController(QWidget *mainWindow);
    ~LogController() override;

    // The log, opened (and its file made) only when a command needs it.
    TestLog &testLog();
    SingleInstance<frmLog> &window() { return m_window; }
    SingleInstance<TrendWindow> &trendWindow() { return m_trends; }

public slots:
    void append(const tw::ChemistryInputs &readings);
    void viewLog();
    void clearLog();
    // "Show trends…": the whole log in one trend window; asked again, the
    // open window shows the log as it is now. A log that cannot be read is
    // told to `asker`.
    void showTrends(QWidget *asker);

private:
    std::shared_ptr<TestLog> log();
    // The time and comment of a new entry of `readings`; nothing when the
    // user gave up.
    std::optional<LogEntry> askTimeAndComment(const ChemistryInputs &readings);
    // Keeps the comment of an append that failed, and says so in its error.
    void keepComment(const QString &comment, LogStatus &failed);

    QWidget *m_mainWindow;
    std::shared_ptr<TestLog> m_log;
    QString m_keptComment;
    std::optional<QDateTime> m_keptTestedAt;   // chosen for an append that failed
    SingleInstance<frmLog> m_window;
    TrendData m_trendData;   // for the trend window about to be made
    SingleInstance<TrendWindow> m_trends;
};

} // namespace tw::ui
