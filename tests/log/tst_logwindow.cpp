// The log's commands through the real widgets and the real file in the
// test-mode data folder: Append to Log, View Log, editing and deleting in
// the window, Clear Log, Print; entries surviving a restart; and the faults
// as the user meets them.
#include "LogFixture.h"
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/shared/AppStyle.h"
#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/TestTimeEdit.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendWindow.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/shared/Twips.h"
#include "ui/logmodule/ReportPreview.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"

#include "core/Chemistry.h"
#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineSeries>
#include <QLabel>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace tw::ui;
using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;

namespace {

struct Readings {
    const char *ph, *temp, *alkalinity, *calcium;   // in the tab's order
};

// The six cells of every loaded row, comments whole.
QList<QStringList> rowsOf(const frmLog *window)
{
    QList<QStringList> rows;
    LogTableModel *model = window->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < tw::kLogColumnCount; ++c)
            cells << model->index(r, c).data(Qt::EditRole).toString();
        rows << cells;
    }
    return rows;
}

QList<LogEntry> fixtureEntries(const QList<tw::LogReadings> &readings)
{
    QList<LogEntry> entries;
    QDateTime when(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    for (const tw::LogReadings &r : readings) {
        entries << LogEntry{0, when, r, QStringLiteral("fixture"), true};
        when = when.addDays(1);
    }
    return entries;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The comment editor a double-click on a row's comment opens.
QPlainTextEdit *doubleClickComment(frmLog *window, int row)
{
    auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
    const QModelIndex cell = window->model()->index(row, 5);
    list->scrollTo(cell);
    const QPoint at = list->visualRect(cell).center();
    // A double-click is a press, then the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
}

// Every column of every entry, exactly as stored, in id order.
QString dumpOf(const QString &path)
{
    return rawValue(path,
                    "SELECT group_concat(row, char(10)) FROM (SELECT quote(id) || ',' || "
                    "quote(tested_at) || ',' || quote(ph) || ',' || quote(temp) || ',' || "
                    "quote(calcium) || ',' || quote(alkalinity) || ',' || quote(ph_value) || ',' "
                    "|| quote(temp_value) || ',' || quote(calcium_value) || ',' || "
                    "quote(alkalinity_value) || ',' || quote(comment) AS row FROM entries ORDER BY id)")
        .toString();
}

// Entries a user may have: several lines, quotes, letters beyond ASCII, a
// sign, a thousands comma, a formula a spreadsheet would run, no comment.
QList<LogEntry> variedEntries()
{
    const QDateTime t(QDate(2025, 3, 30), QTime(0, 59, 59), Qt::UTC);
    return {
        {0, t, {"7.2", "78", "1,300", "120"}, QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""), true},
        {0, t.addSecs(3600), {"6.8", "-2", "0", "40"}, QString(), true},
        {0, t.addDays(40), {"+7.5", "80.5", "350", "110"}, QStringLiteral("=SUM(A1) 'shock'"), true},
        {0, t.addDays(41), {"7.4", "81", "320", "105"}, QString(3000, QLatin1Char('w')), true},
    };
}

bool sameEntries(const QList<LogEntry> &a, const QList<LogEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const LogEntry &x = a[i], &y = b[i];
        if (x.testedAt != y.testedAt || x.readings.ph != y.readings.ph || x.readings.temp != y.readings.temp
            || x.readings.calcium != y.readings.calcium || x.readings.alkalinity != y.readings.alkalinity
            || x.comment != y.comment)
            return false;
    }
    return true;
}

// Triggers a menu entry of the log window, answering the file dialog it
// opens with `path` and every box as `script` says.
ModalScript runLogCommand(frmLog *window, const char *action, const QString &path, ModalScript script,
                          QString *offered = nullptr)
{
    auto *command = window->findChild<QAction *>(QString::fromLatin1(action));
    [&] { QVERIFY2(command, action); }();
    if (!command)
        return script;
    if (!path.isNull())
        answerSaveDialog(path, offered);
    runWithModals([&] { command->trigger(); }, script);
    return script;
}
// ... every box with `press`.
ModalScript runLogCommand(frmLog *window, const char *action, const QString &path,
                          QMessageBox::StandardButton press = QMessageBox::Ok, QString *offered = nullptr)
{
    ModalScript script;
    script.press = press;
    return runLogCommand(window, action, path, std::move(script), offered);
}
// ... a question with its button named `answer`.
ModalScript runLogCommand(frmLog *window, const char *action, const QString &path, const QString &answer)
{
    ModalScript script;
    script.answer = answer;
    return runLogCommand(window, action, path, std::move(script));
}

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_f;
    QString m_dataDir;

    LogController *controller() const { return controllerOf(m_f->window->logCommands()); }
    frmLog *viewLog(ModalScript *script = nullptr)
    {
        ModalScript ignored;
        runWithModals([&] { m_f->menuEntry("mnuViewLog")->trigger(); }, script ? *script : ignored);
        frmLog *window = controller()->window().window();
        if (window && window->isVisible())
            [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window);
        return window;
    }
    void typeReadings(const Readings &r)
    {
        m_f->window->tabs()->setCurrentIndex(1);
        const std::pair<const char *, const char *> boxes[] = {
            {"txtpH(2)", r.ph}, {"txtTemp", r.temp}, {"txtTotAlk", r.alkalinity},
            {"txtCalHd", r.calcium}};
        for (const auto &[name, text] : boxes) {
            auto *box = m_f->window->findChild<QLineEdit *>(QString::fromLatin1(name));
            QVERIFY2(box, name);
            box->clear();
            QTest::keyClicks(box, QString::fromUtf8(text));
        }
    }
    ModalScript pressAppend(const QString &comment, bool accept = true)
    {
        ModalScript script;
        script.comment = comment;
        script.acceptComment = accept;
        auto *button = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        return script;
    }
    QString logPath() const { return TestLog::defaultPath(); }
    void seedLog(const QList<LogEntry> &entries)
    {
        TestLog log(logPath());
        const auto added = log.appendAll(entries);
        QVERIFY2(added.ok(), qPrintable(added.error));
    }

public slots:
    // Stands in for the file manager.
    void openedUrl(const QUrl &url) { m_opened << url; }

private:
    QList<QUrl> m_opened;
    QString elsewhere() const
    {
        const QString dir = m_dataDir + QStringLiteral("/elsewhere");
        QDir().mkpath(dir);
        return dir;
    }
    void restartMain()
    {
        m_f.reset();
        tw::test::openMainWindow(m_f);
    }

    // Double-clicks a cell of `row`; the entry dialog it opens, if any.
    EntryDialog *doubleClickCell(frmLog *window, int row, int column)
    {
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(row, column);
        list->scrollTo(cell);
        const QPoint at = list->visualRect(cell).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(20);
        return qobject_cast<EntryDialog *>(QApplication::activeModalWidget());
    }
    // Types into the dialog's reading boxes, in the tab's order.
    static void typeInto(EntryDialog *dialog, const QStringList &readings)
    {
        const char *names[] = {"txtpH", "txtTemp", "txtTotAlk", "txtCalHd"};
        for (int i = 0; i < 4; ++i) {
            auto *box = dialog->findChild<QLineEdit *>(QString::fromLatin1(names[i]));
            QVERIFY2(box, names[i]);
            box->selectAll();
            box->del();
            QTest::keyClicks(box, readings[i]);
        }
    }
    static QPushButton *dialogButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog->findChild<QDialogButtonBox *>()->button(which);
    }

private slots:
    void init()
    {
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(m_dataDir.contains(QStringLiteral(".qttest")));
        QDir(m_dataDir).removeRecursively();
        QFile::remove(m_dataDir);   // a fault test may leave a file there
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
        QDir(m_dataDir).removeRecursively();
        QFile::remove(m_dataDir);
    }

    void startingTheProgramTouchesNoLog()
    {
        QVERIFY(!QFileInfo::exists(m_dataDir));
    }

    void windowAsDesigned()
    {
        frmLog *window = viewLog();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("frmLog"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pool Test Log"));
        // The client area below the log's own menu bar keeps its size.
        QWidget *client = window->findChild<QWidget *>(QStringLiteral("clientArea"));
        QVERIFY(client);
        QCOMPARE(client->size(), twipsSize(9915, 3480));
        QCOMPARE(window->size(), twipsSize(9915, 3480) + QSize(0, window->menuBar()->height()));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(!window->parentWidget());   // no owner window
        // Viewing an absent log makes no file.
        QVERIFY(!QFileInfo::exists(logPath()));

        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        QVERIFY(list);
        QCOMPARE(list->geometry(), twipsRect(0, 0, 9855, 2775));
        QCOMPARE(list->font().family(), verdanaFont(8.25).family());
        QCOMPARE(list->font().pointSizeF(), 8.25);
        QCOMPARE(list->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        QCOMPARE(list->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

        const struct { const char *header; int width; Qt::Alignment align; } columns[] = {
            {"Date & Time", 2200, Qt::AlignLeft}, {"pH", 1000, Qt::AlignHCenter},
            {"Temp", 1200, Qt::AlignHCenter},     {"CH", 1200, Qt::AlignHCenter},
            {"TA", 1200, Qt::AlignHCenter},       {"Comments", 3500, Qt::AlignLeft}};
        QHeaderView *header = list->horizontalHeader();
        QCOMPARE(header->count(), 6);
        int total = 0;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(),
                     QString::fromLatin1(columns[i].header));
            QCOMPARE(header->sectionSize(i), twips(columns[i].width));
            const auto align = list->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole)
                                   .value<Qt::Alignment>();
            QCOMPARE(align & Qt::AlignHorizontal_Mask, columns[i].align);
            total += header->sectionSize(i);
        }
        QVERIFY(total > list->width());   // wider than the list, as designed

        const struct { const char *name, *caption; QRect geometry; } buttons[] = {
            {"cmdPrint", "Print", twipsRect(2580, 3000, 1335, 375)},
            {"cmdClose", "Close", twipsRect(5460, 3000, 1335, 375)}};
        for (const auto &b : buttons) {
            auto *button = window->findChild<QPushButton *>(QString::fromLatin1(b.name));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(button->geometry(), b.geometry);
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }

        // Focus starts on the list; Tab goes list, Print, Close.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdPrint"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdClose"));
        // No cancel button: Esc leaves the window open.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }

    void oneWindowAtATime()
    {
        frmLog *first = viewLog();
        QVERIFY(first && first->isVisible());
        QCOMPARE(viewLog(), first);
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->isVisible() && w->objectName() == QLatin1String("frmLog");
        QCOMPARE(shown, 1);

        QPointer<frmLog> closed = first;
        QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("cmdClose")),
                          Qt::LeftButton);
        QVERIFY(!first->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed.isNull());   // discarded
        frmLog *again = viewLog();
        QVERIFY(again && again->isVisible());
    }

    void appendViewEditDeleteClear()
    {
        frmLog *window = viewLog();
        QVERIFY(window);
        QCOMPARE(window->model()->rowCount(), 0);

        // Append: no pool volume needed; the comment is asked for.
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript first = pressAppend(QStringLiteral("Cloudy after rain\nadded 'shock'; -- \"1 kg\""));
        QCOMPARE(first.commentDialogs.size(), size_t(1));
        QVERIFY(first.commentDialogs[0].multiLine);
        QCOMPARE(first.commentDialogs[0].title, QStringLiteral("Append to Log"));
        QCOMPARE(first.boxes.size(), size_t(1));
        QCOMPARE(first.boxes[0].title, QStringLiteral("Pool Test Log"));
        QVERIFY2(QRegularExpression(QStringLiteral("^The test of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d was "
                                                   "added to the log\\.$"))
                     .match(first.boxes[0].text)
                     .hasMatch(),
                 qPrintable(first.boxes[0].text));
        QCOMPARE(first.boxes[0].icon, QMessageBox::NoIcon);

        // The open window shows it at once, CH before TA.
        QCOMPARE(window->model()->rowCount(), 1);
        QStringList row = rowsOf(window).value(0);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(row[0]).hasMatch());
        QCOMPARE(row.mid(1), (QStringList{"7.5", "80", "350", "110",
                                          "Cloudy after rain\nadded 'shock'; -- \"1 kg\""}));
        QCOMPARE(window->model()->index(0, 5).data().toString(),
                 QStringLiteral("Cloudy after rain \u21b5 added 'shock'; -- \"1 kg\""));

        typeReadings({" 7.2 ", "78", "120", "1,300"});
        QCOMPARE(pressAppend(QString()).boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 2);
        // Newest first; the readings as typed, trimmed.
        QCOMPARE(rowsOf(window).value(0).mid(1), (QStringList{"7.2", "78", "1,300", "120", ""}));

        // Double-click the older entry's comment, type, end the edit: saved.
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        auto *editor = doubleClickComment(window, 1);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->toPlainText(), QStringLiteral("Cloudy after rain\nadded 'shock'; -- \"1 kg\""));
        editor->selectAll();
        typeText(editor, QStringLiteral("Clear now — pH ok"));
        QTest::keyClick(editor, Qt::Key_Tab);   // the edit ends
        const qint64 olderId = window->model()->index(1, 0).data(LogTableModel::EntryIdRole).toLongLong();
        QCOMPARE(TestLog(logPath()).entry(olderId).value.comment, QStringLiteral("Clear now — pH ok"));
        QCOMPARE(window->model()->index(1, 5).data().toString(), QStringLiteral("Clear now — pH ok"));
        // Only the comment can be edited.
        QVERIFY(!(window->model()->flags(window->model()->index(1, 1)) & Qt::ItemIsEditable));

        // The context menu on an entry.
        const QModelIndex newest = window->model()->index(0, 0);
        const QPoint pos = list->visualRect(newest).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list->viewport(), &menuEvent);
        QMenu *menu = window->contextMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << a->text();
        QCOMPARE(captions.mid(0, 3),
                 (QStringList{"Edit e&ntry\u2026", "&Edit comment", "&Delete entry\u2026"}));
        QAction *edit = menu->actions().at(1);
        QAction *remove = menu->actions().at(2);
        QVERIFY(edit->isEnabled() && remove->isEnabled());
        QCOMPARE(window->currentEntry()->readings.ph, QStringLiteral("7.2"));

        // "Edit comment" opens the same editor; Esc gives the change up.
        menu->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the last editor
        edit->trigger();
        editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor && editor->isVisible());
        typeText(editor, QStringLiteral("not kept"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, QString());

        // "Delete entry…" asks first; Cancel keeps it, Delete deletes it.
        ModalScript no;
        no.answer = QStringLiteral("Cancel");
        runWithModals([&] { remove->trigger(); }, no);
        QCOMPARE(no.boxes.size(), size_t(1));
        QCOMPARE(no.boxes[0].title, QStringLiteral("Delete entry"));
        QVERIFY(no.boxes[0].text.contains(QStringLiteral("pH 7.2, Temp 78, CH 1,300, TA 120")));
        QVERIFY(no.boxes[0].text.endsWith(QStringLiteral("Entry > Undo can bring it back while this window is open.")));
        QCOMPARE(no.boxes[0].buttons, (QStringList{"Delete", "Cancel"}));
        QCOMPARE(no.boxes[0].defaultButton, QMessageBox::Cancel);
        QCOMPARE(window->model()->rowCount(), 2);
        ModalScript yes;
        yes.answer = QStringLiteral("Delete");
        runWithModals([&] { remove->trigger(); }, yes);
        QCOMPARE(window->model()->rowCount(), 1);
        QCOMPARE(TestLog(logPath()).count().value, 1);
        QCOMPARE(rowsOf(window).value(0).value(5), QStringLiteral("Clear now — pH ok"));

        // Right-click beside the entries: nothing to edit or delete.
        const QPoint below(5, list->viewport()->height() - 3);
        QContextMenuEvent emptyEvent(QContextMenuEvent::Mouse, below, list->viewport()->mapToGlobal(below));
        list->setCurrentIndex({});
        QApplication::sendEvent(list->viewport(), &emptyEvent);
        QVERIFY(!edit->isEnabled() && !remove->isEnabled());
        menu->hide();

        // Clear Log asks, Cancel the default; Cancel keeps the log.
        ModalScript keep;
        keep.answer = QStringLiteral("Cancel");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, keep);
        QCOMPARE(keep.boxes.size(), size_t(1));
        QCOMPARE(keep.boxes[0].title, QStringLiteral("Clear Log"));
        QVERIFY(keep.boxes[0].text.contains(QStringLiteral("will be emptied")));
        QVERIFY(keep.boxes[0].text.contains(QStringLiteral("A copy of the log as it is now is kept first")));
        // Cancel keeps nothing: the copy begun while asking is removed, made or half made.
        QCOMPARE(QDir(m_dataDir).entryList({QStringLiteral("*-before-clear-*"), QStringLiteral(".*.new-*")},
                                           QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(keep.boxes[0].defaultButton, QMessageBox::Cancel);
        QCOMPARE(TestLog(logPath()).count().value, 1);
        // Yes empties it, and the open window at once.
        ModalScript clear;
        clear.answer = QStringLiteral("Clear Log");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 0);
        QCOMPARE(TestLog(logPath()).count().value, 0);
        // Once empty, it says so and asks nothing.
        ModalScript again;
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, again);
        QCOMPARE(again.boxes.size(), size_t(1));
        QCOMPARE(again.boxes[0].text, QStringLiteral("The test log is already empty."));
        QCOMPARE(again.boxes[0].buttons, QStringList{"OK"});
    }

    void closingTheWindowSavesACommentBeingTyped()
    {
        // Saved once, by the edit that closed when the focus left it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("does not belong to this view")));
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(0, 5);
        list->scrollTo(cell);
        // A double-click is a press, then the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor);
        typeText(editor, QStringLiteral(" and more\nsecond line"));
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment,
                 QStringLiteral("fixture and more\nsecond line"));
    }

    // A log this user may only read: shown, with a note that it cannot be
    // changed, and Append says so before asking for a comment.
    void readOnlyLogIsShownWithANote()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}}));
        QVERIFY(QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = bytesOf(logPath());
        {
            const ObeyFilePermissions asAUser;
            ModalScript script;
            frmLog *window = viewLog(&script);
            QCOMPARE(script.boxes.size(), size_t(0));
            QVERIFY(window && window->isVisible());
            QCOMPARE(window->model()->rowCount(), 2);
            auto *note = window->findChild<QLabel *>(QStringLiteral("lblReadOnly"));
            QVERIFY(note && note->isVisible());
            QVERIFY2(note->text().contains(QStringLiteral("cannot be changed")), qPrintable(note->text()));
            QVERIFY(!note->text().contains(QLatin1Char('\n')));
            QVERIFY(!(window->model()->flags(window->model()->index(0, 5)) & Qt::ItemIsEditable));
            // Nor is the whole entry offered for editing.
            QVERIFY(!doubleClickCell(window, 0, int(tw::LogColumn::Ph)));
            QVERIFY(!window->findChild<QAction *>(QStringLiteral("actEditEntry"))->isEnabled());

            typeReadings({"7.5", "80", "110", "350"});
            const ModalScript append = pressAppend(QStringLiteral("never typed"));
            QVERIFY(append.commentDialogs.empty());
            QCOMPARE(append.boxes.size(), size_t(1));
            QCOMPARE(append.boxes[0].icon, QMessageBox::Critical);
            QVERIFY2(append.boxes[0].text.contains(QStringLiteral("cannot be changed")),
                     qPrintable(append.boxes[0].text));
            QVERIFY(append.boxes[0].text.contains(logPath()));
        }
        QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(bytesOf(logPath()), before);
    }

    // Five counted; another Tidewell adds three while the question is open.
    void clearKeepsWhatArrivedWhileAsking()
    {
        QList<tw::LogReadings> five(5, {"7.5", "80", "350", "110"});
        seedLog(fixtureEntries(five));
        frmLog *window = viewLog();
        ModalScript script;
        script.answer = QStringLiteral("Clear Log");
        script.onBox = [&](QMessageBox *box) {
            if (box->text().contains(QStringLiteral("will be emptied")))
                [&] {
                    QVERIFY(TestLog(logPath()).appendAll(fixtureEntries({{"7", "81", "300", "90"},
                                                                         {"7", "82", "300", "90"},
                                                                         {"7", "83", "300", "90"}})).ok());
                }();
            return true;
        };
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, script);
        const std::vector<SeenBox> &boxes = script.boxes;
        QCOMPARE(boxes.size(), size_t(2));
        QVERIFY(boxes[0].text.contains(QStringLiteral("all 5 entries will be deleted")));
        QCOMPARE(boxes[1].title, QStringLiteral("Clear Log"));
        QVERIFY2(boxes[1].text.contains(QStringLiteral("3 entries added since the question was asked")),
                 qPrintable(boxes[1].text));
        QCOMPARE(TestLog(logPath()).count().value, 3);
        QTRY_COMPARE(window->model()->rowCount(), 3);
    }

    // Reading a long comment whole, of a log another command found damaged,
    // neither resets the list under the view nor sets the file aside.
    void aLongCommentOfADamagedLogNeverResetsTheList()
    {
        QList<LogEntry> many = fixtureEntries(QList<tw::LogReadings>(400, {"7.5", "80", "350", "110"}));
        for (LogEntry &e : many)
            e.comment = QString(400, QLatin1Char('c'));
        many.last().comment = QString(3000, QLatin1Char('L'));   // the newest, row 0
        seedLog(many);
        QVERIFY(damageTablePage(logPath(), 0.3));
        frmLog *window = viewLog();
        QVERIFY(window);
        // A command of the window's (Show trends, say) reads the damaged rows.
        qint64 damagedId = 0;
        {
            TestLog probe(logPath());
            for (qint64 id = 1; id <= 400 && damagedId == 0; ++id)
                if (!probe.entry(id).ok())
                    damagedId = id;
        }
        QVERIFY(damagedId > 0);
        QVERIFY(!window->testLog().entry(damagedId).ok());

        QSignalSpy resets(window->model(), &QAbstractItemModel::modelReset);
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(0, 5);
        ModalScript script;
        runWithModals([&] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            QTest::qWait(50);
        }, script);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(QDir(m_dataDir).entryList({QStringLiteral("*damaged*")}), QStringList());
        for (const SeenBox &box : script.boxes)
            QVERIFY2(box.text.contains(QStringLiteral("damaged")), qPrintable(box.text));
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        if (editor && editor->isVisible())
            QTest::keyClick(editor, Qt::Key_Escape);   // nothing is written
    }

    // An entry added while the list is scrolled down leaves it where it is.
    void addingAnEntryKeepsTheScrollPosition()
    {
        QList<LogEntry> past = fixtureEntries(QList<tw::LogReadings>(1000, {"7.5", "80", "350", "110"}));
        for (int i = 0; i < past.size(); ++i)
            past[i].testedAt = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(3600 * i);
        seedLog(past);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        list->scrollTo(window->model()->index(500, 0), QAbstractItemView::PositionAtTop);
        const auto topId = [&] {
            return list->indexAt(QPoint(1, 1)).data(LogTableModel::EntryIdRole).toLongLong();
        };
        const qint64 before = topId();
        QVERIFY(before > 0);
        typeReadings({"7.5", "80", "110", "350"});
        QCOMPARE(pressAppend(QStringLiteral("new")).boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 1001);
        QCOMPARE(topId(), before);
        // The new entry, newest, is the selected one.
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(window->currentEntry()->comment, QStringLiteral("new"));
    }

    // Every entry has its row from the start: End goes to the oldest, with
    // Ctrl or without, as in any list, and Home back to the newest.
    void endReachesTheLastEntry_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Ctrl+End") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("End") << Qt::KeyboardModifiers(Qt::NoModifier);
    }
    void endReachesTheLastEntry()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QList<LogEntry> many = fixtureEntries(QList<tw::LogReadings>(20000, {"7.5", "80", "350", "110"}));
        many.first().comment = QStringLiteral("the oldest");
        seedLog(many);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        QCOMPARE(window->model()->rowCount(), 20000);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 1));
        QTest::keyClick(list, Qt::Key_End, modifiers);
        QCOMPARE(list->currentIndex().row(), 19999);
        QCOMPARE(list->currentIndex().column(), 1);
        QCOMPARE(window->currentEntry()->comment, QStringLiteral("the oldest"));
        QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
        // And back, the newest.
        QTest::keyClick(list, Qt::Key_Home, modifiers);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->currentIndex().column(), 1);
        QCOMPARE(window->currentEntry()->comment, QStringLiteral("fixture"));
        QCOMPARE(window->currentEntry()->testedAt, many.last().testedAt);
    }

    void aFolderInTheLogsPlaceIsNamed()
    {
        QVERIFY(QDir().mkpath(logPath()));
        ModalScript script;
        frmLog *window = viewLog(&script);
        QVERIFY(!window || !window->isVisible());
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(script.boxes[0].text.contains(QStringLiteral("folder is in the way")),
                 qPrintable(script.boxes[0].text));
        QVERIFY(script.boxes[0].text.contains(logPath()));
    }

    void noHomeFolderMeansNoPlaceForTheLog()
    {
        const QByteArray home = qgetenv("HOME");
        qunsetenv("HOME");
        auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        ModalScript script;
        frmLog *window = viewLog(&script);
        QVERIFY(!window || !window->isVisible());
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY2(script.boxes[0].text.contains(QStringLiteral("No place for the test log is known")),
                 qPrintable(script.boxes[0].text));
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript append = pressAppend(QStringLiteral("nowhere"));
        QVERIFY(append.commentDialogs.empty());
        QCOMPARE(append.boxes.size(), size_t(1));
        QVERIFY(append.boxes[0].text.contains(QStringLiteral("No place for the test log is known")));
    }

    // Each dialog the window opens runs while the window can be closed, and
    // so deleted: the dialog goes with the window, once, and the entry stays.
    void closingTheWindowUnderItsDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Delete entry question") << "actDeleteEntry";
        QTest::newRow("print preview") << "cmdPrint";
        QTest::newRow("CSV file dialog") << "actExportCsv";
    }
    void closingTheWindowUnderItsDialog()
    {
        QFETCH(QString, action);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        QPointer<frmLog> window = viewLog();
        QVERIFY(window);
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        list->setCurrentIndex(window->model()->index(0, 0));
        ModalScript script;
        const auto closeWindow = [&] { window->close(); };
        script.onBox = [&](QMessageBox *) {
            closeWindow();
            return false;
        };
        script.onOther = [&](QWidget *) { closeWindow(); };
        runWithModals([&] {
            if (auto *button = window->findChild<QPushButton *>(action))
                button->click();
            else if (auto *command = window->findChild<QAction *>(action))
                command->trigger();
        }, script);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(script.boxes.size() + size_t(script.others), size_t(1));
        QVERIFY(!window);
        QCOMPARE(visibleTopLevels(), QWidgetList{m_f->window.get()});
        QCOMPARE(TestLog(logPath()).count().value, 1);
    }

    // The Append to Log comment box lets the keyboard out: Tab and
    // Shift+Tab move the focus, Ctrl+Enter is OK, Esc is Cancel, and Enter
    // presses the focused button; Enter in the box is a new line.
    void commentBoxKeys_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("added");
        QTest::newRow("Ctrl+Enter") << "ctrl+enter" << true;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("Enter on OK") << "enter on ok" << true;
        QTest::newRow("Enter on Cancel") << "enter on cancel" << false;
    }
    void commentBoxKeys()
    {
        QFETCH(QString, ending);
        QFETCH(bool, added);
        typeReadings({"7.5", "80", "110", "350"});
        QString name, focusAfterTab, focusAfterBacktab;
        ModalScript script;
        script.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            name = QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name);
            edit->setFocus();
            typeText(edit, QStringLiteral("two\nlines"));
            QTest::keyClick(edit, Qt::Key_Tab);
            focusAfterTab = QApplication::focusWidget()->objectName().isEmpty()
                ? QApplication::focusWidget()->property("text").toString()
                : QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            focusAfterBacktab = QApplication::focusWidget()->objectName();
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            if (ending == QLatin1String("ctrl+enter")) {
                QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
            } else if (ending == QLatin1String("esc")) {
                QTest::keyClick(edit, Qt::Key_Escape);
            } else {
                QPushButton *button = buttons->button(ending == QLatin1String("enter on ok")
                                                          ? QDialogButtonBox::Ok
                                                          : QDialogButtonBox::Cancel);
                QVERIFY(!button->isDefault() && !button->autoDefault());
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Return);
            }
        };
        auto *append = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, script);
        QCOMPARE(name, QStringLiteral("Comment"));
        QCOMPARE(focusAfterTab, QStringLiteral("OK"));
        QCOMPARE(focusAfterBacktab, QStringLiteral("txtComment"));
        QCOMPARE(script.commentDialogs.size(), size_t(1));
        const auto entries = TestLog(logPath()).entries().value;
        QCOMPARE(entries.size(), added ? 1 : 0);
        if (added)
            QCOMPARE(entries[0].comment, QStringLiteral("two\nlines"));
    }

    // A comment is capped at 10,000 characters in both places it is typed:
    // what would go beyond is not added, and a box says so.
    void commentIsCapped_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("paste");
        QTest::newRow("Append box, typed") << "append" << false;
        QTest::newRow("Append box, pasted") << "append" << true;
        QTest::newRow("list editor, typed") << "list" << false;
        QTest::newRow("list editor, pasted") << "list" << true;
    }
    void commentIsCapped()
    {
        QFETCH(QString, where);
        QFETCH(bool, paste);
        const QString almost(9998, QLatin1Char('w'));
        QStringList notices;
        // Types (or pastes) five characters where two still fit.
        const auto overfill = [&](QPlainTextEdit *edit) {
            edit->setFocus();
            edit->setPlainText(almost);
            edit->moveCursor(QTextCursor::End);
            if (paste) {
                QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeText(edit, QStringLiteral("12345"));
            }
            // The box shows without a nested event loop; read it and close it.
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeWindow()));
            while (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                notices << box->text();
                box->button(QMessageBox::Ok)->click();
                QCoreApplication::processEvents();
            }
        };
        QString kept;
        if (where == QLatin1String("append")) {
            typeReadings({"7.5", "80", "110", "350"});
            ModalScript script;
            script.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
                overfill(edit);
                kept = edit->toPlainText();
                dialog->accept();
            };
            auto *append = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
            runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, script);
        } else {
            seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
            frmLog *window = viewLog();
            auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
            list->setCurrentIndex(window->model()->index(0, 5));
            list->edit(window->model()->index(0, 5));
            auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
            QVERIFY(editor);
            overfill(editor);
            QVERIFY(editor->isVisible());   // the box did not end the edit
            kept = editor->toPlainText();
            QTest::keyClick(editor, Qt::Key_Tab);   // the edit ends, and is saved
        }
        // One box; the keys typed while it was up went nowhere beyond the cap.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.value(0), QStringLiteral("A comment can be at most 10,000 characters long. "
                                                  "The rest of what you typed or pasted was not "
                                                  "added."));
        QCOMPARE(kept, almost + QStringLiteral("12"));
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, kept);
    }

    // A comment stored longer than the cap, from before there was one,
    // opens at once (one without a blank used to take 1.6 s at 100,000
    // characters and minutes at a million), shows whole, and stays as it is.
    void longCommentsOpenAtOnce_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("editable");
        QTest::newRow("10,000: at the cap") << 10000 << true;
        QTest::newRow("100,000") << 100000 << false;
        QTest::newRow("1,000,000") << 1000000 << false;
    }
    void longCommentsOpenAtOnce()
    {
        QFETCH(int, length);
        QFETCH(bool, editable);
        QList<LogEntry> entries = fixtureEntries({{"7.5", "80", "350", "110"}});
        entries[0].comment = QString(length, QLatin1Char('x'));
        seedLog(entries);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(0, 5);
        list->scrollTo(cell);
        const QPoint at = list->visualRect(cell).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        editor->repaint();
        QCoreApplication::processEvents();
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(editor->isReadOnly(), !editable);
        QCOMPARE(editor->toPlainText().remove(QLatin1Char('\n')), entries[0].comment);
        if (!editable) {
            // A key typed there says why nothing happens.
            QTest::keyClick(editor, Qt::Key_A);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY2(box->text().startsWith(QStringLiteral("This comment is longer than 10,000 "
                                                           "characters")),
                     qPrintable(box->text()));
            box->button(QMessageBox::Ok)->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, entries[0].comment);
    }

    // A file name is quoted letter for letter too: exporting over a file
    // whose name looks like markup asks in the program's own plain box.
    void exportOverAFileAsksInPlainText_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes replaces it") << int(QMessageBox::Yes) << true;
        QTest::newRow("No keeps it") << int(QMessageBox::No) << false;
    }
    void exportOverAFileAsksInPlainText()
    {
        QFETCH(int, press);
        QFETCH(bool, replaced);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("<u>pool<img src='pic.png'>.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("kept unless replaced");
        }
        frmLog *window = viewLog();
        QVERIFY(window);
        answerSaveDialog(path, nullptr);
        ModalScript script;
        script.press = QMessageBox::StandardButton(press);
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actExportCsv"))->trigger(); },
                      script);
        QVERIFY(!script.boxes.empty());
        QCOMPARE(script.boxes[0].title, QStringLiteral("Export to CSV"));
        QCOMPARE(script.boxes[0].text, QFileInfo(path).fileName()
                                           + QStringLiteral(" already exists.\nDo you want to "
                                                            "replace it?"));
        for (const SeenBox &box : script.boxes)
            QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(script.boxes.size(), size_t(replaced ? 2 : 1));
        QCOMPARE(bytesOf(path) == "kept unless replaced", !replaced);
    }

    // An append that fails after the comment was typed keeps the comment:
    // on the clipboard, and offered again by the next Append to Log.
    void aFailedAppendKeepsTheComment()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        typeReadings({"7.2", "78", "100", "300"});
        const QString typed = QStringLiteral("Shocked at dusk, 2 bags");
        // Another writer holds the log while the comment is typed.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        other.setDatabaseName(logPath());
        QVERIFY(other.open());
        ModalScript first;
        first.comment = typed;
        first.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            edit->setFocus();
            typeText(edit, typed);
            dialog->accept();
        };
        auto *append = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        QGuiApplication::clipboard()->clear();
        runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, first, 20000);
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));

        QCOMPARE(first.boxes.size(), size_t(1));
        QCOMPARE(first.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(first.boxes[0].text.endsWith(
                     QStringLiteral("Your comment was not lost: it is on the clipboard, and the "
                                    "comment box offers it again when you next append the test.")),
                 qPrintable(first.boxes[0].text));
        QCOMPARE(QGuiApplication::clipboard()->text(), typed);
        QCOMPARE(TestLog(logPath()).count().value, 1);

        // The next Append to Log offers it again.
        QString offered;
        ModalScript second;
        second.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            offered = edit->toPlainText();
            dialog->accept();
        };
        runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, second);
        QCOMPARE(offered, typed);
        QCOMPARE(TestLog(logPath()).count().value, 2);
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, typed);
    }

    void appendRefusesWhatCalculateRefuses_data()
    {
        QTest::addColumn<QStringList>("typed");   // pH, Temp, TA, CH
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString missing = QStringLiteral(
            "Please ensure you fill in all fields before clicking on 'Calculate'.");
        QTest::newRow("pH empty") << QStringList{"", "80", "110", "350"} << missing << "Error!";
        QTest::newRow("CH empty") << QStringList{"7.5", "80", "110", ""} << missing << "Error!";
        QTest::newRow("a blank is not empty") << QStringList{" ", "80", "110", "350"} << QString()
                                              << "Tidewell";
        QTest::newRow("a unit") << QStringList{"7.5", "80F", "110", "350"} << QString() << "Tidewell";
        QTest::newRow("a word") << QStringList{"7.5", "80", "110", "high"} << QString() << "Tidewell";
        const auto phOutOfRange = [](const char *typed) {
            return QStringLiteral("The pH box holds \"%1\", which is outside the pH scale of 0 to "
                                  "14. Please check the reading and try again.")
                .arg(QLatin1String(typed));
        };
        QTest::newRow("pH 74") << QStringList{"74", "80", "110", "350"} << phOutOfRange("74")
                               << "Tidewell";
        QTest::newRow("pH just below 0") << QStringList{"-0.1", "80", "110", "350"}
                                         << phOutOfRange("-0.1") << "Tidewell";
        QTest::newRow("pH just above 14") << QStringList{"14.1", "80", "110", "350"}
                                          << phOutOfRange("14.1") << "Tidewell";
        QTest::newRow("pH the largest double")
            << QStringList{"1.7976931348623157e308", "80", "110", "350"}
            << phOutOfRange("1.7976931348623157e308") << "Tidewell";
    }
    void appendRefusesWhatCalculateRefuses()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, text);
        QFETCH(QString, title);
        typeReadings({typed[0].toUtf8().constData(), typed[1].toUtf8().constData(),
                      typed[2].toUtf8().constData(), typed[3].toUtf8().constData()});
        const ModalScript script = pressAppend(QStringLiteral("never stored"));
        const auto expected = tw::checkReadings({.ph = typed[0].toStdString(), .temp = typed[1].toStdString(),
                                                 .calcium = typed[3].toStdString(),
                                                 .alkalinity = typed[2].toStdString()});
        QVERIFY(expected.has_value());
        if (text.isEmpty())
            text = QString::fromStdString(expected->text);
        QCOMPARE(QString::fromStdString(expected->text), text);
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, text);
        QCOMPARE(script.boxes[0].title, title);
        QCOMPARE(script.boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(script.boxes[0].buttons, QStringList{"OK"});
        QVERIFY(script.commentDialogs.empty());
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    void appendAtAnEarlierTimeGoesInItsPlace()
    {
        seedLog({LogEntry{0, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), {"7.2", "78", "300", "100"},
                          "first", true},
                 LogEntry{0, QDateTime(QDate(2026, 6, 3), QTime(9, 0), Qt::UTC), {"7.6", "82", "400", "120"},
                          "third", true}});
        frmLog *window = viewLog();
        QVERIFY(window);
        typeReadings({"7.3", "79", "100", "320"});
        const QDateTime chosen(QDate(2026, 6, 2), QTime(18, 45));   // local, as the field shows it
        qint64 offeredSecsFromNow = -1;
        QString label;
        ModalScript script;
        script.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            auto *time = dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"));
            QVERIFY(time);
            offeredSecsFromNow = std::abs(time->dateTime().secsTo(QDateTime::currentDateTime()));
            label = dialog->findChild<QLabel *>(QStringLiteral("lblTestedAt"))->text();
            time->setDateTime(chosen);
            edit->setFocus();
            typeText(edit, QStringLiteral("written down at the pool"));
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
        };
        auto *button = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        // Offered as now (to the minute shown).
        QVERIFY2(offeredSecsFromNow >= 0 && offeredSecsFromNow < 90, qPrintable(QString::number(offeredSecsFromNow)));
        QCOMPARE(label, QStringLiteral("&Date and time of the test:"));
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, QStringLiteral("The test of 2026-06-02 18:45 was added to the log."));

        const QList<LogEntry> stored = TestLog(logPath()).entries().value;   // newest first
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].testedAt, chosen.toUTC());
        QCOMPARE(stored[1].comment, QStringLiteral("written down at the pool"));
        // In the list between the two it was made between, and selected.
        QCOMPARE(rowsOf(window).value(1), (QStringList{"2026-06-02 18:45", "7.3", "79", "320", "100",
                                                       "written down at the pool"}));
        QCOMPARE(window->currentEntry()->id, stored[1].id);
    }

    void aTimeInTheFutureIsRefused_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("aheadMinutes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("append, an hour ahead") << false << 60 << true;
        QTest::newRow("append, 6 minutes ahead") << false << 6 << true;
        QTest::newRow("append, 4 minutes ahead: a clock running fast") << false << 4 << false;
        QTest::newRow("edit, a day ahead") << true << 24 * 60 << true;
        QTest::newRow("edit, 4 minutes ahead") << true << 4 << false;
    }
    void aTimeInTheFutureIsRefused()
    {
        QFETCH(bool, editing);
        QFETCH(int, aheadMinutes);
        QFETCH(bool, refused);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        const QList<LogEntry> before = TestLog(logPath()).entries().value;
        frmLog *window = viewLog();
        QDateTime ahead;
        bool stillOpen = false;
        // Sets the time, presses OK and, if the dialog stayed open, Cancel.
        const auto tryTime = [&](QDialog *dialog) {
            ahead = QDateTime::currentDateTime().addSecs(aheadMinutes * 60);
            dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"))->setDateTime(ahead);
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        };
        ModalScript script;
        if (editing) {
            EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Ph));
            QVERIFY(dialog);
            runWithModals([&] { tryTime(dialog); }, script);
        } else {
            typeReadings({"7.5", "80", "110", "350"});
            // From the dialog's own event loop, where its boxes are answered.
            script.onComment = [&](QDialog *dialog, QPlainTextEdit *) {
                QTimer::singleShot(0, dialog, [&, dialog] { tryTime(dialog); });
            };
            auto *button = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
            runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        }
        const QList<LogEntry> after = TestLog(logPath()).entries().value;
        QCOMPARE(stillOpen, refused);
        if (refused) {
            QCOMPARE(script.boxes.size(), size_t(1));
            QCOMPARE(script.boxes[0].title, editing ? QStringLiteral("Edit entry") : QStringLiteral("Append to Log"));
            QCOMPARE(script.boxes[0].icon, QMessageBox::NoIcon);
            const QString start = QStringLiteral("The date and time of the test, %1, are later than now (")
                                      .arg(tw::localTestTime(ahead));
            QVERIFY2(script.boxes[0].text.startsWith(start), qPrintable(script.boxes[0].text));
            QVERIFY(script.boxes[0].text.endsWith(QStringLiteral("A test cannot have been made in the future: "
                                                                 "please enter the date and time at which "
                                                                 "the water was tested.")));
            QCOMPARE(after.size(), 1);
            QCOMPARE(after[0].testedAt, before[0].testedAt);
            return;
        }
        const QDateTime minute(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute()));
        QCOMPARE(after.size(), editing ? 1 : 2);
        QCOMPARE(after[0].testedAt, minute.toUTC());
    }

    void siChartShowsWhatCalculateSiShows()
    {
        // Kept by an older version: a pH off the scale cannot be rated.
        seedLog({LogEntry{0, QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC), {"74", "80", "350", "110"},
                          "typo", true}});
        m_f->setVolume("20,250");
        const QStringList sets[] = {
            // pH, Temp, TA, CH, as on the tab
            {"7.5", "80", "110", "350"},   {"7.196", "30", "110", "350"}, {"7.0", "60", "60", "150"},
            {"8.0", "90", "150", "500"},   {"7.4", "1e2", "95", "1,300"}, {" 7.25 ", "78.5", "0", "0"},
            {"0", "-40", "100000", "5"},  {"14", "212", "5", "100000"},
        };
        QMap<qint64, QString> shown;   // entry id -> the SI box after Calculate SI
        for (const QStringList &set : sets) {
            typeReadings({set[0].toUtf8().constData(), set[1].toUtf8().constData(),
                          set[2].toUtf8().constData(), set[3].toUtf8().constData()});
            m_f->click(QStringLiteral("Command3"));
            const QString si = m_f->text(QStringLiteral("txtSI"));
            QVERIFY2(!si.isEmpty(), qPrintable(set.join(' ')));
            QCOMPARE(pressAppend(QStringLiteral("for the chart")).boxes.size(), size_t(1));
            shown.insert(TestLog(logPath()).tally().value.newestId, si);
        }
        QVERIFY(shown.values().contains(QStringLiteral("0.50")));
        QVERIFY(shown.values().contains(QStringLiteral("-0.50")));

        frmLog *window = viewLog();
        QVERIFY(window);
        window->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
        TrendWindow *trends = controller()->trendWindow().window();
        QVERIFY(trends && trends->isVisible());
        auto *view = trends->findChild<TrendChartView *>(QStringLiteral("chartSi"));
        QVERIFY(view);
        QCOMPARE(trends->charts().back(), view);   // the fifth, under the readings
        QMap<qint64, QString> charted;
        for (const tw::ui::TrendSample &sample : view->samples())
            charted.insert(sample.id, QString::number(sample.value, 'f', 2));
        QCOMPARE(charted, shown);
        // The line goes through those values, and the band is the ok verdict's.
        auto *line = view->chart()->findChild<QLineSeries *>(QStringLiteral("line"));
        QCOMPARE(line->count(), int(shown.size()));
        for (const QPointF &p : line->points())
            QVERIFY(shown.values().contains(QString::number(p.y(), 'f', 2)));
        QCOMPARE(tw::ui::goodRange(tw::ui::TrendReading::SaturationIndex)->low, -0.5);
        QCOMPARE(tw::ui::goodRange(tw::ui::TrendReading::SaturationIndex)->high, 0.5);
        auto *note = trends->findChild<QLabel *>(QStringLiteral("lblLeftOutSi"));
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("1 test is not shown: its readings cannot be rated (a pH outside 0 to 14)."));
        // Choosing a point tells its index as the SI box showed it.
        view->choose(0);
        auto *told = trends->findChild<QLabel *>(QStringLiteral("lblTrendPoint"));
        QVERIFY2(told->text().contains(QStringLiteral("SI: ") + shown.value(view->samples()[0].id)),
                 qPrintable(told->text()));
    }

    void editEntryShowsTheChangeAtOnceInItsPlace()
    {
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0, 17), Qt::UTC);
        seedLog({LogEntry{0, june, {"7.2", "78", "300", "100"}, "first", true},
                 LogEntry{0, june.addDays(1), {"7.4", "80", "350", "110"}, "second", true},
                 LogEntry{0, june.addDays(2), {"7.6", "82", "400", "120"}, "third", true}});
        frmLog *window = viewLog();
        QVERIFY(window);
        const qint64 oldest = window->model()->index(2, 0).data(LogTableModel::EntryIdRole).toLongLong();

        // The Comments cell edits in place; any other opens the whole entry.
        QVERIFY(!doubleClickCell(window, 2, int(tw::LogColumn::Comment)));
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EntryDialog *dialog = doubleClickCell(window, 2, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit entry"));
        auto *time = dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"));
        QVERIFY(time);
        QCOMPARE(time->text(), tw::localTestTime(june));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("txtTotAlk"))->text(), QStringLiteral("100"));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("txtCalHd"))->text(), QStringLiteral("300"));
        QCOMPARE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"))->toPlainText(),
                 QStringLiteral("first"));

        // Moved after the newest, every reading and the comment changed.
        const QDateTime later(QDate(2026, 6, 5), QTime(10, 30));   // local, as shown
        time->setDateTime(later);
        typeInto(dialog, {"7.5", "81", "95", "320"});
        auto *comment = dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"));
        comment->selectAll();
        typeText(comment, QStringLiteral("retested\nafter rain"));
        ModalScript script;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        QVERIFY(script.boxes.empty());
        QVERIFY(!QApplication::activeModalWidget());

        const LogEntry stored = TestLog(logPath()).entry(oldest).value;
        QCOMPARE(stored.testedAt, later.toUTC());
        QCOMPARE(stored.readings.ph, QStringLiteral("7.5"));
        QCOMPARE(stored.readings.temp, QStringLiteral("81"));
        QCOMPARE(stored.readings.calcium, QStringLiteral("320"));
        QCOMPARE(stored.readings.alkalinity, QStringLiteral("95"));
        QCOMPARE(stored.comment, QStringLiteral("retested\nafter rain"));
        // The list shows it at once, at the top now, and it stays selected.
        QCOMPARE(rowsOf(window).value(0), (QStringList{"2026-06-05 10:30", "7.5", "81", "320", "95",
                                                       "retested\nafter rain"}));
        QCOMPARE(window->model()->rowCount(), 3);
        QCOMPARE(window->currentEntry()->id, oldest);
        QCOMPARE(rowsOf(window).value(2).value(5), QStringLiteral("second"));

        // Ctrl+E on the middle entry; the time left alone keeps its seconds.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus();
        list->setCurrentIndex(window->model()->index(1, 0));
        const qint64 middle = window->currentEntry()->id;
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(qobject_cast<EntryDialog *>(QApplication::activeModalWidget()));
        dialog = qobject_cast<EntryDialog *>(QApplication::activeModalWidget());
        typeInto(dialog, {"7.3", "80", "110", "350"});
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        const LogEntry kept = TestLog(logPath()).entry(middle).value;
        QCOMPARE(kept.testedAt, june.addDays(2));
        QCOMPARE(kept.readings.ph, QStringLiteral("7.3"));
        QCOMPARE(rowsOf(window).value(1).value(1), QStringLiteral("7.3"));
    }

    void editKeepsACommentOverTheCapWhole()
    {
        // From before comments had a cap: shown broken into lines, kept whole.
        const QString longComment = QString(12000, QLatin1Char('x')) + QStringLiteral("\nend");
        seedLog({LogEntry{0, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC),
                          {"7.5", "80", "350", "110"}, longComment, true}});
        frmLog *window = viewLog();
        EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        typeInto(dialog, {"7.4", "80", "110", "350"});
        ModalScript script;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, script);
        QVERIFY(script.boxes.empty());
        const LogEntry stored = TestLog(logPath()).entries().value.value(0);
        QCOMPARE(stored.readings.ph, QStringLiteral("7.4"));
        QVERIFY(stored.comment == longComment);
    }

    void editRefusesWhatAppendRefuses_data()
    {
        appendRefusesWhatCalculateRefuses_data();
    }
    void editRefusesWhatAppendRefuses()
    {
        QFETCH(QStringList, typed);
        // What Append to Log says of these readings, through its button.
        typeReadings({typed[0].toUtf8().constData(), typed[1].toUtf8().constData(),
                      typed[2].toUtf8().constData(), typed[3].toUtf8().constData()});
        const ModalScript appended = pressAppend(QStringLiteral("never stored"));
        QCOMPARE(appended.boxes.size(), size_t(1));

        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        const QByteArray before = bytesOf(logPath());
        const QList<LogEntry> entriesBefore = TestLog(logPath()).entries().value;
        frmLog *window = viewLog();
        EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Temp));
        QVERIFY(dialog);
        typeInto(dialog, typed);
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"))->setPlainText(QStringLiteral("not kept"));
        bool stillOpen = false;
        ModalScript script;
        runWithModals([&] {
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            stillOpen = dialog->isVisible();
            dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        }, script);
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, appended.boxes[0].text);
        QCOMPARE(script.boxes[0].title, appended.boxes[0].title);
        QCOMPARE(script.boxes[0].icon, appended.boxes[0].icon);
        QCOMPARE(script.boxes[0].buttons, appended.boxes[0].buttons);
        QVERIFY(stillOpen);   // the user can mend the reading
        // Nothing changed, in the file or in the list.
        QCOMPARE(bytesOf(logPath()), before);
        const QList<LogEntry> entriesAfter = TestLog(logPath()).entries().value;
        QCOMPARE(entriesAfter.size(), 1);
        QCOMPARE(entriesAfter[0].readings.temp, entriesBefore[0].readings.temp);
        QCOMPARE(entriesAfter[0].comment, entriesBefore[0].comment);
        QCOMPARE(rowsOf(window).value(0).mid(1), (QStringList{"7.5", "80", "350", "110", "fixture"}));
    }

    void cancellingTheCommentAppendsNothing()
    {
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript script = pressAppend(QStringLiteral("typed, then cancelled"), false);
        QCOMPARE(script.commentDialogs.size(), size_t(1));
        QVERIFY(script.boxes.empty());
        QCOMPARE(TestLog(logPath()).count().value, 0);
    }

    void headerClickSortsReadingsAsNumbers()
    {
        seedLog(fixtureEntries({{"10", "80", "350", "110"},
                                {"9", "78", "1,200", "90"},
                                {"7.5", "85", "300", "100"},
                                {"12", "70", "95", "120"}}));
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        auto column = [&](int c) {
            QStringList values;
            for (const QStringList &row : rowsOf(window))
                values << row[c];
            return values;
        };
        // Newest first at opening.
        QCOMPARE(column(1), (QStringList{"12", "7.5", "9", "10"}));
        QHeaderView *header = list->horizontalHeader();
        auto clickHeader = [&](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 8, header->height() / 2));
        };
        clickHeader(1);
        const QStringList once = column(1);
        QVERIFY2(once == (QStringList{"7.5", "9", "10", "12"}) || once == (QStringList{"12", "10", "9", "7.5"}),
                 qPrintable(once.join(' ')));
        clickHeader(1);
        QStringList reversed = once;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(column(1), reversed);
        clickHeader(3);   // CH, with a grouped thousand
        const QStringList ch = column(3);
        QVERIFY2(ch == (QStringList{"95", "300", "350", "1,200"}) || ch == (QStringList{"1,200", "350", "300", "95"}),
                 qPrintable(ch.join(' ')));
    }

    // Clear Log keeps a dated copy beside the log, says where, and Restore
    // from backup brings every entry back from it.
    void aClearedLogComesBackFromItsSafetyCopy()
    {
        seedLog(variedEntries());
        const QString original = dumpOf(logPath());
        frmLog *window = viewLog();
        ModalScript clear;
        clear.answer = QStringLiteral("Clear Log");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));
        QCOMPARE(TestLog(logPath()).count().value, 0);
        const QStringList copies =
            QDir(m_dataDir).entryList({QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = m_dataDir + QLatin1Char('/') + copies.first();
        QVERIFY2(clear.boxes[0].text.contains(QStringLiteral("all 4 entries will be deleted")), qPrintable(clear.boxes[0].text));
        QVERIFY2(clear.boxes[0].text.contains(QDir::toNativeSeparators(copy)), qPrintable(clear.boxes[0].text));
        QVERIFY(clear.boxes[0].text.contains(QStringLiteral("Restore from backup")));

        const ModalScript restore = runLogCommand(window, "actRestore", copy, QStringLiteral("Restore"));
        QCOMPARE(restore.boxes.size(), size_t(2));
        QCOMPARE(restore.boxes[0].title, QStringLiteral("Restore from backup"));
        QCOMPARE(restore.boxes[0].buttons, (QStringList{"Restore", "Cancel"}));
        QCOMPARE(restore.boxes[0].defaultButton, QMessageBox::Cancel);
        QVERIFY2(restore.boxes[0].text.contains(QStringLiteral("The log now holds 0 entries.")),
                 qPrintable(restore.boxes[0].text));
        QVERIFY(restore.boxes[0].text.contains(QStringLiteral("holds 4 entries.")));
        QVERIFY2(restore.boxes[1].text.contains(QStringLiteral("it holds 4 entries")), qPrintable(restore.boxes[1].text));
        QCOMPARE(dumpOf(logPath()), original);
        QTRY_COMPARE(window->model()->rowCount(), 4);
    }

    // Backed up through the window; the log changed; restored in a new
    // process: every entry back exactly. Then that restore reversed from the
    // copy it kept.
    void aBackupRestoredInANewProcessGivesEveryEntryBack()
    {
        seedLog(variedEntries());
        const QString original = dumpOf(logPath());
        const QString backup = elsewhere() + QStringLiteral("/my backup.sqlite");
        frmLog *window = viewLog();
        QString offered;
        const ModalScript made = runLogCommand(window, "actBackUp", backup, QMessageBox::Ok, &offered);
        QCOMPARE(QFileInfo(offered).fileName(),
                 QStringLiteral("tidewell-log-%1.sqlite").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(made.boxes.size(), size_t(1));
        QVERIFY2(made.boxes[0].text.contains(QStringLiteral("(4 entries)")), qPrintable(made.boxes[0].text));
        QCOMPARE(logFiles(backup), QStringList{backup});   // one file, nothing beside it
        // Onto a file that is there: the program's own question, the name as plain text.
        const ModalScript again = runLogCommand(window, "actBackUp", backup, QMessageBox::Yes);
        QCOMPARE(again.boxes.size(), size_t(2));
        QCOMPARE(again.boxes[0].text, QStringLiteral("my backup.sqlite already exists.\nDo you want to replace it?"));
        QCOMPARE(again.boxes[0].format, Qt::PlainText);
        QCOMPARE(rawValue(backup, "SELECT count(*) FROM entries").toInt(), 4);

        QVERIFY(TestLog(logPath()).clear().ok());
        QVERIFY(TestLog(logPath()).append({"7.0", "77", "300", "100"}, QStringLiteral("after the backup")).ok());
        const QString changed = dumpOf(logPath());
        m_f->window.reset();

        QProcess restarted;
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-log"), backup});
        QVERIFY(restarted.waitForFinished(30000));
        const QByteArray said = restarted.readAllStandardOutput();
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        QVERIFY2(said.contains("The log now holds 1 entry.") && said.contains("it holds 4 entries"), said.constData());
        QCOMPARE(dumpOf(logPath()), original);

        // The log the restore replaced was kept, and brings it back.
        const QStringList kept =
            QDir(m_dataDir).entryList({QStringLiteral("tidewell-log-before-restore-*.sqlite")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(said.contains(QDir::toNativeSeparators(m_dataDir + QLatin1Char('/') + kept.first()).toUtf8()));
        restartMain();
        window = viewLog();
        const ModalScript reverse =
            runLogCommand(window, "actRestore", m_dataDir + QLatin1Char('/') + kept.first(), QStringLiteral("Restore"));
        QCOMPARE(reverse.boxes.size(), size_t(2));
        QCOMPARE(dumpOf(logPath()), changed);
        QTRY_COMPARE(window->model()->rowCount(), 1);
    }

    // A backup that cannot be used is refused, told why, and the log is
    // left exactly as it was, by Restore and by Import alike.
    void backupsThatCannotBeUsedLeaveTheLogAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("from a newer Tidewell") << "newer" << "newer version of Tidewell";
        QTest::newRow("damaged") << "damaged" << "damaged";
        QTest::newRow("another program's database") << "foreign" << "another program";
        QTest::newRow("not a database") << "text" << "not a Tidewell backup";
        QTest::newRow("an empty file") << "empty" << "not a Tidewell log";
        QTest::newRow("an entry no Tidewell wrote") << "badrow" << "not as Tidewell writes them";
    }
    void backupsThatCannotBeUsedLeaveTheLogAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}}));
        const QString backup = elsewhere() + QStringLiteral("/backup.sqlite");
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write("This is a letter, not a log.\n");
        } else if (kind == QLatin1String("foreign")) {
            execRaw(backup, {"CREATE TABLE songs (title TEXT)", "INSERT INTO songs VALUES ('x')",
                             "PRAGMA user_version = 70"});
        } else {
            TestLog made(backup);
            QList<LogEntry> many = fixtureEntries(QList<tw::LogReadings>(400, {"7.5", "80", "350", "110"}));
            for (LogEntry &e : many)
                e.comment = QString(300, QLatin1Char('d'));
            QVERIFY(made.appendAll(many).ok());
        }
        if (kind == QLatin1String("newer"))
            execRaw(backup, {"PRAGMA user_version = 9"});
        if (kind == QLatin1String("badrow"))
            execRaw(backup, {"UPDATE entries SET tested_at = 'last Tuesday' WHERE id = 7"});
        if (kind == QLatin1String("damaged")) {
            execRaw(backup, {"PRAGMA journal_mode = DELETE"});
            QVERIFY(damageTablePage(backup, 0.5));
        }
        const QByteArray backupBytes = bytesOf(backup);
        const QString before = dumpOf(logPath());

        frmLog *window = viewLog();
        for (const char *command : {"actRestore", "actImport"}) {
            const ModalScript seen = runLogCommand(window, command, backup, QMessageBox::Yes);
            QCOMPARE(seen.boxes.size(), size_t(1));   // refused, never asked
            QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
            QVERIFY2(seen.boxes[0].text.contains(backup), qPrintable(seen.boxes[0].text));
            if (qstrcmp(command, "actRestore") == 0 || (kind != QLatin1String("text") && kind != QLatin1String("empty"))) {
                QVERIFY2(seen.boxes[0].text.contains(told), qPrintable(seen.boxes[0].text));
                QVERIFY(seen.boxes[0].text.contains(QStringLiteral("The test log was not changed.")));
            }
            QCOMPARE(dumpOf(logPath()), before);
        }
        QCOMPARE(bytesOf(backup), backupBytes);
        QCOMPARE(window->model()->rowCount(), 2);
        // No copy of the backup is left behind in the log's folder.
        QCOMPARE(QDir(m_dataDir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new-")), QStringList());
    }

    // Export, then import into an empty log: the same entries; again: all
    // already there.
    void aCsvRoundTripGivesTheSameEntries()
    {
        seedLog(variedEntries());
        const QList<LogEntry> original = TestLog(logPath()).entries({tw::LogColumn::TestedAt, Qt::AscendingOrder}).value;
        const QString csv = elsewhere() + QStringLiteral("/log.csv");
        frmLog *window = viewLog();
        QCOMPARE(runLogCommand(window, "actExportCsv", csv).boxes.size(), size_t(1));
        restartMain();
        for (const QString &f : logFiles(logPath()))
            QVERIFY(QFile::remove(f));

        window = viewLog();
        const ModalScript first = runLogCommand(window, "actImport", csv);
        QCOMPARE(first.boxes.size(), size_t(1));
        QCOMPARE(first.boxes[0].title, QStringLiteral("Import"));
        QVERIFY2(first.boxes[0].text.contains(QStringLiteral("4 entries added to the log.\n0 entries already there")),
                 qPrintable(first.boxes[0].text));
        const QList<LogEntry> imported = TestLog(logPath()).entries({tw::LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QVERIFY(sameEntries(imported, original));
        QTRY_COMPARE(window->model()->rowCount(), 4);

        const ModalScript again = runLogCommand(window, "actImport", csv);
        QCOMPARE(again.boxes.size(), size_t(1));
        QVERIFY2(again.boxes[0].text.contains(QStringLiteral("0 entries added to the log.\n4 entries already there")),
                 qPrintable(again.boxes[0].text));
        QCOMPARE(TestLog(logPath()).count().value, 4);
    }

    // Every refused line named by its number and why; nothing added.
    void anImportWithBadLinesAddsNothing()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        const QString before = dumpOf(logPath());
        const QString csv = elsewhere() + QStringLiteral("/mended.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Date & Time,pH,Temp,CH,TA,Comments\r\n"
                    "2026-05-01T09:00:00+02:00,7.4,80,300,100,good\r\n"
                    "yesterday,7.4,80,300,100,no time\r\n"
                    "2026-05-02T09:00:00+02:00,15,80,300,100,pH off the scale\r\n"
                    "2026-05-03T09:00:00+02:00,7.4,80,300,missing a field\r\n"
                    "2026-05-04T09:00:00+02:00,7.5,81,310,105,also good\r\n");
        }
        frmLog *window = viewLog();
        const ModalScript seen = runLogCommand(window, "actImport", csv);
        QCOMPARE(seen.boxes.size(), size_t(1));
        const QString text = seen.boxes[0].text;
        QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(text.startsWith(QStringLiteral("Nothing was imported from ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("3 lines cannot be entries")));
        QVERIFY(text.contains(QStringLiteral("Line 3: the time \"yesterday\"")));
        QVERIFY(text.contains(QStringLiteral("Line 4: ")) && text.contains(QStringLiteral("outside the pH scale")));
        QVERIFY(text.contains(QStringLiteral("Line 5: it has 5 fields")));
        QVERIFY2(!text.contains(QStringLiteral("..")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Line 2:")) && !text.contains(QStringLiteral("Line 6:")));
        QCOMPARE(dumpOf(logPath()), before);
        QCOMPARE(window->model()->rowCount(), 1);

        // More than a box can hold: every one of them under Show Details.
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Date & Time,pH,Temp,CH,TA,Comments\r\n");
            for (int i = 0; i < 45; ++i)
                f.write("2026-05-01T09:00:00+02:00,seven,80,300,100,x\r\n");
        }
        QString details;
        ModalScript many;
        many.onBox = [&](QMessageBox *box) {
            details = box->detailedText();
            return true;
        };
        answerSaveDialog(csv, nullptr);
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actImport"))->trigger(); }, many);
        QCOMPARE(many.boxes.size(), size_t(1));
        QVERIFY2(many.boxes[0].text.contains(QStringLiteral("\u2026 and 15 more lines")), qPrintable(many.boxes[0].text));
        QVERIFY(!many.boxes[0].text.contains(QStringLiteral("Line 32:")));
        QCOMPARE(details.count(QStringLiteral("Line ")), 45);
        QVERIFY(details.contains(QStringLiteral("Line 46: ")));
        QCOMPARE(dumpOf(logPath()), before);
    }

    // Entry > Undo (Ctrl+Z) gives back exactly what a delete or an edit took,
    // as a durable write: still there after a restart.
    void undoGivesBackExactlyWhatWasThere()
    {
        seedLog(variedEntries());
        const QString original = dumpOf(logPath());
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        auto *undo = window->findChild<QAction *>(QStringLiteral("actUndo"));
        QVERIFY(undo && !undo->isEnabled());
        QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));

        // Delete the entry with the long comment (newest first: row 0).
        list->setCurrentIndex(window->model()->index(0, 0));
        ModalScript yes;
        yes.answer = QStringLiteral("Delete");
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actDeleteEntry"))->trigger(); }, yes);
        QVERIFY2(yes.boxes.size() == 1 && yes.boxes[0].text.contains(QStringLiteral("Entry > Undo")),
                 yes.boxes.empty() ? "no box" : qPrintable(yes.boxes[0].text));
        QCOMPARE(TestLog(logPath()).count().value, 3);
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), "&Undo delete of " + tw::localTestTime(variedEntries()[3].testedAt));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        QCOMPARE(window->model()->rowCount(), 4);
        QVERIFY(!undo->isEnabled());

        // Edit a comment in place, then undo the edit.
        auto *editor = doubleClickComment(window, 3);
        QVERIFY(editor && editor->isVisible());
        editor->selectAll();
        typeText(editor, QStringLiteral("changed my mind"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(dumpOf(logPath()) != original);
        QCOMPARE(undo->text(), "&Undo comment edit of " + tw::localTestTime(variedEntries()[0].testedAt));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        QCOMPARE(window->model()->index(3, 5).data(Qt::EditRole).toString(),
                 QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""));

        // Edit entry…: its time, readings and comment changed; undone.
        EntryDialog *dialog = doubleClickCell(window, 2, int(tw::LogColumn::Ph));
        QVERIFY(dialog);
        dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"))
            ->setDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        typeInto(dialog, {"7.0", "70", "100", "200"});
        ModalScript none;
        runWithModals([&] { dialogButton(dialog, QDialogButtonBox::Ok)->click(); }, none);
        QVERIFY(dumpOf(logPath()) != original);
        QCOMPARE(undo->text(), QStringLiteral("&Undo edit of 2026-01-02 03:04"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dumpOf(logPath()), original);
        m_f->window.reset();

        QProcess restarted;
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-log-window")});
        QVERIFY(restarted.waitForFinished(30000));
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        const QJsonArray rows = QJsonDocument::fromJson(restarted.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].toArray().at(5).toString(), QString(3000, QLatin1Char('w')));
        QCOMPARE(rows[3].toArray().at(5).toString(), QStringLiteral("Cloudy\nafter rain — ü \"1 kg\""));
        QCOMPARE(dumpOf(logPath()), original);
    }

    // The Log menu names the log's file and opens its folder.
    void theLogMenuShowsWhereTheLogIs()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        frmLog *window = viewLog();
        auto *location = window->findChild<QAction *>(QStringLiteral("actLogLocation"));
        QVERIFY(location);
        QCOMPARE(location->text(), QStringLiteral("Log file: ") + QDir::toNativeSeparators(logPath()));
        m_opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
        const ModalScript seen = runLogCommand(window, "actOpenLogFolder", QString());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(seen.boxes.size(), size_t(0));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dataDir)});
        const QMenu *logMenu = window->findChild<QMenu *>(QStringLiteral("mnuLog"));
        QVERIFY(logMenu->actions().contains(location));
    }

    void entriesOutliveTheProgram()
    {
        typeReadings({"7.4", "81", "100", "320"});
        pressAppend(QStringLiteral("Before the restart\nline two — ü"));
        typeReadings({"7.6", "82", "105", "330"});
        pressAppend(QString());
        m_f->window.reset();   // this program is done with it

        // A new process, the program's own window.
        QProcess restarted;
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-log-window")});
        QVERIFY(restarted.waitForFinished(30000));
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        const QJsonArray rows = QJsonDocument::fromJson(restarted.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 2);
        auto cells = [&](int r) {
            QStringList out;
            for (const QJsonValue &v : rows[r].toArray())
                out << v.toString();
            return out.mid(1);
        };
        QCOMPARE(cells(0), (QStringList{"7.6", "82", "330", "105", ""}));
        QCOMPARE(cells(1), (QStringList{"7.4", "81", "320", "100", "Before the restart\nline two — ü"}));
    }

    void printShowsAPreviewOfTheReport_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("empty log") << 0;
        QTest::newRow("several pages") << 120;
    }
    void printShowsAPreviewOfTheReport()
    {
        QFETCH(int, entries);
        QList<tw::LogReadings> readings;
        for (int i = 0; i < entries; ++i)
            readings << tw::LogReadings{"7.5", "80", "350", "110"};
        if (entries)
            seedLog(fixtureEntries(readings));
        frmLog *window = viewLog();
        int pages = -1;
        qint64 held = -1;
        bool allTests = false, daysOffered = false;
        QString title;
        const bool shown = handleModal(
            [&] { QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmdPrint")), Qt::LeftButton); },
            [&](QWidget *modal) {
                auto *preview = qobject_cast<tw::ui::ReportPreview *>(modal);
                if (!preview)
                    return;
                title = preview->windowTitle();
                // Of the whole log unless the user chooses days (none to
                // choose in an empty log).
                allTests = preview->findChild<QRadioButton *>(QStringLiteral("optAllTests"))->isChecked();
                daysOffered = preview->findChild<QRadioButton *>(QStringLiteral("optSomeDays"))->isEnabled();
                QTRY_VERIFY(preview->report().laidOut());
                pages = preview->report().pageCount();
                held = preview->report().entriesLaidOut();
                preview->reject();
            });
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Print Preview - Pool Test Log"));
        QVERIFY(allTests);
        QCOMPARE(daysOffered, entries > 0);
        QCOMPARE(held, entries);
        if (entries == 0)
            QCOMPARE(pages, 1);
        else
            QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    }

    // Root ignores permissions: the data folder is made a plain file instead.
    void unwritableFolderRefusesTheAppend()
    {
        QDir().mkpath(QFileInfo(m_dataDir).absolutePath());
        {
            QFile blocker(m_dataDir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("a file where the folder should be");
        }
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript script = pressAppend(QStringLiteral("lost?"));
        QVERIFY(script.commentDialogs.empty());   // not asked for a comment it cannot keep
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(script.boxes[0].title, QStringLiteral("Pool Test Log"));
        QVERIFY(script.boxes[0].text.startsWith(QStringLiteral("The test cannot be added to the log.")));
        QVERIFY2(script.boxes[0].text.contains(m_dataDir), qPrintable(script.boxes[0].text));
        // The program goes on: the window opens, empty.
        frmLog *window = viewLog();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->model()->rowCount(), 0);
    }

    void garbageAtTheLogsPlaceIsSetAsideOnView()
    {
        QDir().mkpath(m_dataDir);
        const QByteArray garbage(5000, '\x17');
        {
            QFile f(logPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        ModalScript script;
        frmLog *window = viewLog(&script);
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY(script.boxes[0].text.contains(QStringLiteral("kept, unchanged, under a new name")));
        const QStringList aside = QDir(m_dataDir).entryList({QStringLiteral("tidewell-log.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(script.boxes[0].text.contains(aside.first()));
        QCOMPARE(bytesOf(m_dataDir + QLatin1Char('/') + aside.first()), garbage);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->model()->rowCount(), 0);
        // And the fresh log takes the next test.
        typeReadings({"7.5", "80", "110", "350"});
        QCOMPARE(pressAppend(QStringLiteral("fresh")).boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 1);
    }

    void newerLogIsShownButNeverChanged()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}}));
        execRaw(logPath(), {"PRAGMA user_version = 9"});
        const QByteArray before = bytesOf(logPath());

        frmLog *window = viewLog();
        QCOMPARE(window->model()->rowCount(), 2);
        QVERIFY(!(window->model()->flags(window->model()->index(0, 5)) & Qt::ItemIsEditable));

        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript append = pressAppend(QStringLiteral("refused"));
        QVERIFY(append.commentDialogs.empty());
        QCOMPARE(append.boxes.size(), size_t(1));
        QVERIFY(append.boxes[0].text.contains(QStringLiteral("newer version of Tidewell")));
        QVERIFY(append.boxes[0].text.contains(logPath()));

        ModalScript clear;
        clear.answer = QStringLiteral("Clear Log");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));   // refused, not asked
        QVERIFY(clear.boxes[0].text.startsWith(QStringLiteral("The log was not cleared.")));
        QCOMPARE(window->model()->rowCount(), 2);
        QCOMPARE(bytesOf(logPath()), before);
    }
};

// The program started afresh, its log window open: what `use` does with
// it is the process's answer (run as "--print-log-window" or "--restore-log").
static int withLogWindow(int argc, char *argv[], const std::function<int(frmLog *)> &use)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    tw::Module1 module;
    frmMain window(module);
    window.show();
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    frmLog *log = controllerOf(window.logCommands())->window().window();
    return log ? use(log) : 1;
}

// What the log window lists, as JSON.
static int printLogWindow(frmLog *log)
{
    QJsonArray rows;
    for (const QStringList &row : rowsOf(log))
        rows.append(QJsonArray::fromStringList(row));
    std::fputs(QJsonDocument(rows).toJson().constData(), stdout);
    return 0;
}

// The log restored from `backup` through the window, answering Restore; every box printed.
static int restoreLog(frmLog *log, const QString &backup)
{
    const ModalScript seen = runLogCommand(log, "actRestore", backup, QStringLiteral("Restore"));
    for (const SeenBox &box : seen.boxes)
        std::printf("%s\n---\n", box.text.toUtf8().constData());
    return seen.boxes.size() == 2 ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--print-log-window") == 0)
        return withLogWindow(argc, argv, printLogWindow);
    if (argc > 2 && qstrcmp(argv[1], "--restore-log") == 0) {
        const QString backup = QString::fromLocal8Bit(argv[2]);
        return withLogWindow(argc, argv, [&](frmLog *log) { return restoreLog(log, backup); });
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    QApplication::setQuitOnLastWindowClosed(false);
    TestLogWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logwindow.moc"
