// The main window over a clean data folder, with the log window one menu
// choice away: for the suites that read the log window as a user does.
#pragma once

#include "common/MainWindowFixture.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"

#include "log/TestLog.h"

#include <QDir>
#include <QStandardPaths>
#include <QTableView>

namespace tw::test {

class LogWindowFixture {
public:
    // init(): a fresh data folder and main window.
    void open()
    {
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(m_dataDir.contains(QStringLiteral(".qttest")));
        QDir(m_dataDir).removeRecursively();
        openMainWindow(main);
    }
    // cleanup(): every window closed, the folder gone.
    void close()
    {
        closeMainWindow(main);
        QDir(m_dataDir).removeRecursively();
    }

    QString logPath() const { return TestLog::defaultPath(); }
    // Entries a day apart from 2026-06-01 09:00 UTC, each with `comment`.
    void seed(const QList<LogReadings> &readings, const QString &comment = QStringLiteral("fixture"))
    {
        QList<LogEntry> entries;
        QDateTime when(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
        for (const LogReadings &r : readings) {
            entries << LogEntry{0, when, r, comment, true};
            when = when.addDays(1);
        }
        const auto added = TestLog(logPath()).appendAll(entries);
        QVERIFY2(added.ok(), qPrintable(added.error));
    }
    // View > View Log, as the user chooses it; the window once on screen.
    ui::frmLog *viewLog()
    {
        ModalScript ignored;
        runWithModals([&] { main->menuEntry("mnuViewLog")->trigger(); }, ignored);
        ui::frmLog *window = ui::controllerOf(main->window->logCommands())->window().window();
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }
    static QTableView *list(ui::frmLog *window)
    {
        return window->findChild<QTableView *>(QStringLiteral("lvLog"));
    }

    std::unique_ptr<MainWindowFixture> main;

private:
    QString m_dataDir;
};

} // namespace tw::test
