// The log window driven as a user drives it, for the suites of several
// Tidewells on one log (following, undo, waiting): the main window over a
// clean data folder, View Log, a row chosen, a menu command or a key, an
// Append from the Chemistry tab; and the stored rows to compare.
#pragma once

#include "LogFixture.h"
#include "common/MainWindowFixture.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"

#include "log/TestLog.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QWindow>

#include <memory>

namespace tw::test {

class LogWindowDriver {
public:
    void start()
    {
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(m_dataDir.contains(QStringLiteral(".qttest")));
        QDir(m_dataDir).removeRecursively();
        openMainWindow(main);
    }
    void stop()
    {
        closeMainWindow(main);
        QDir(m_dataDir).removeRecursively();
    }

    QString logPath() const { return TestLog::defaultPath(); }
    // A folder beside the log for backups and CSV files.
    QString elsewhere(const QString &name) const
    {
        QDir().mkpath(m_dataDir + QStringLiteral("/elsewhere"));
        return m_dataDir + QStringLiteral("/elsewhere/") + name;
    }
    void seed(const QList<LogEntry> &entries) const
    {
        const auto added = TestLog(logPath()).appendAll(entries);
        QVERIFY2(added.ok(), qPrintable(added.error));
    }

    ui::LogController *controller() const { return ui::controllerOf(main->window->logCommands()); }
    ui::frmLog *viewLog()
    {
        ModalScript none;
        runWithModals([&] { main->menuEntry(QStringLiteral("mnuViewLog"))->trigger(); }, none);
        ui::frmLog *window = controller()->window().window();
        if (window && QTest::qWaitForWindowExposed(window)) {
            window->activateWindow();
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window);
        }
        return window;
    }
    static QTableView *list(const ui::frmLog *window)
    {
        return window->findChild<QTableView *>(QStringLiteral("lvLog"));
    }
    // The row the list shows entry `id` in; -1 when it shows none.
    static int rowOf(const ui::frmLog *window, qint64 id)
    {
        const ui::LogTableModel *model = window->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(ui::LogTableModel::EntryIdRole).toLongLong() == id)
                return r;
        return -1;
    }
    static QString commentIn(const ui::frmLog *window, int row)
    {
        return window->model()->index(row, int(LogColumn::Comment)).data(Qt::EditRole).toString();
    }
    static std::optional<qint64> currentId(const ui::frmLog *window)
    {
        const QModelIndex at = list(window)->currentIndex();
        if (!at.isValid())
            return std::nullopt;
        return window->model()->index(at.row(), 0).data(ui::LogTableModel::EntryIdRole).toLongLong();
    }
    static void select(ui::frmLog *window, int row)
    {
        QTableView *view = list(window);
        const QModelIndex cell = window->model()->index(row, 0);
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    }
    static QAction *action(const ui::frmLog *window, const char *name)
    {
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Triggers a command of the window's menus, answering its file dialog
    // with `path`, its question with the button `answer` ("Delete"), and
    // every other box with OK.
    static ModalScript trigger(ui::frmLog *window, const char *name, const QString &answer = {},
                               const QString &path = {})
    {
        ModalScript script;
        script.answer = answer;
        if (!path.isEmpty())
            answerSaveDialog(path, nullptr);
        runWithModals([&] { action(window, name)->trigger(); }, script);
        return script;
    }
    // A key pressed in the list, as the user does, the window having the
    // keyboard again after the last box or menu (the offscreen platform
    // leaves it with a menu once closed); every box is answered.
    static ModalScript press(ui::frmLog *window, int key, Qt::KeyboardModifiers modifiers)
    {
        ModalScript script;
        window->activateWindow();
        window->windowHandle()->requestActivate();
        if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
            return script;
        runWithModals([&] { QTest::keyClick(list(window), Qt::Key(key), modifiers); }, script);
        return script;
    }
    // Opens the comment editor on a row's comment and types `text` over it;
    // Tab ends the edit when `finish`.
    static QPlainTextEdit *typeComment(ui::frmLog *window, int row, const QString &text)
    {
        QTableView *view = list(window);
        const QModelIndex cell = window->model()->index(row, int(LogColumn::Comment));
        view->scrollTo(cell);
        const QPoint at = view->visualRect(cell).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        auto *editor = view->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        if (!editor)
            return nullptr;
        editor->selectAll();
        typeText(editor, text);
        return editor;
    }

    // "Append to Log" on the Chemistry tab with these readings (the tab's
    // order: pH, temperature, alkalinity, calcium) and `comment`.
    ModalScript append(const QStringList &readings, const QString &comment, ModalScript script = {})
    {
        main->window->tabs()->setCurrentIndex(1);
        const char *boxes[] = {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd"};
        for (int i = 0; i < 4; ++i)
            main->type(QString::fromLatin1(boxes[i]), readings.value(i));
        script.comment = comment;
        QPushButton *button = main->button(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script, 20000);
        return script;
    }

    std::unique_ptr<MainWindowFixture> main;

private:
    QString m_dataDir;
};

// Entries tagged "<tag>-1" … at 09:15 UTC on days from `first`.
inline QList<LogEntry> taggedEntries(const char *tag, int count, const QDate &first)
{
    QList<LogEntry> out;
    for (int i = 0; i < count; ++i)
        out << LogEntry{0, QDateTime(first.addDays(i), QTime(9, 15), Qt::UTC),
                        {"7.5", "80", "350", "110"}, QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i + 1),
                        true};
    return out;
}

} // namespace tw::test
