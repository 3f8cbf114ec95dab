// View Log and Clear Log from the main window, a whole use from Append to
// Clear, and the log's faults as those commands meet them: no log yet, a
// read-only log, a folder or garbage in its place, no home folder, a log
// of a newer Tidewell, entries added while Clear asks.
#include "LogGuiFixture.h"

#include "ui/logmodule/frmLog.h"
#include "ui/logmodule/LogTableModel.h"

#include "log/TestLog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

using namespace tw::ui;
using namespace tw::test;
using tw::TestLog;

// Drives the main window's log commands through scripted dialogs. Each test types readings,
// presses Append, opens the log window or triggers Clear Log, and a ModalScript takes the prepared
// answer in and brings the boxes seen back out, so its answer and hooks must be set before the
// command runs. Results are checked in the recorded boxes, in the open window's model and, where
// it matters, in the log file itself, read through a separate TestLog or compared byte for byte.
// Tests that need entries seed the log before they open the window.
class TestLogCommands : public LogWindowTest {
    Q_OBJECT

private slots:
    // No command runs first, so the setup alone must leave the whole data folder unmade, not just
    // the log file.
    void startingTheProgramTouchesNoLog()
    {
        QVERIFY(!QFileInfo::exists(m_dataDir));
    }

    // One log is carried through all the steps, so each step relies on the rows the one before it
    // left: 0 at first, 1 and 2 after the appends, 1 after the delete, 0 after the clear. A step
    // put in between must keep these counts or change those that follow.
    void appendViewEditDeleteClear()
    {
        frmLog *window = viewLog();
        QVERIFY(window);
        QCOMPARE(window->model()->rowCount(), 0);

        // Append: no pool volume needed; the comment is asked for.
        typeReadings({"7.5", "80", "110", "350"});
        // The comment mixes a line break, both kinds of quotes and an SQL comment marker, so text
        // that was pasted into a statement instead of bound to it would show up here.
        const ModalScript first = pressAppend(QStringLiteral("Cloudy after rain\nadded 'shock'; -- \"1 kg\""));
        QCOMPARE(first.commentDialogs.size(), size_t(1));
        QVERIFY(first.commentDialogs[0].multiLine);
        QCOMPARE(first.commentDialogs[0].title, QStringLiteral("Append to Log"));
        QCOMPARE(first.boxes.size(), size_t(1));
        QCOMPARE(first.boxes[0].title, QStringLiteral("Pool Test Log"));
        // The time of the test is not known in advance, so only its form is matched. The pattern
        // is anchored at both ends, which leaves no room for a further sentence in the box.
        QVERIFY2(QRegularExpression(QStringLiteral("^The test of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d was "
                                                   "added to the log\\.$"))
                     .match(first.boxes[0].text)
                     .hasMatch(),
                 qPrintable(first.boxes[0].text));
        QCOMPARE(first.boxes[0].icon, QMessageBox::NoIcon);

        // The open window shows it at once, CH before TA.
        QCOMPARE(window->model()->rowCount(), 1);
        // value(0) gives an empty list when there is no row, and row[0] would then be out of
        // range; the row count checked just before rules that out.
        QStringList row = rowsOf(window).value(0);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(row[0]).hasMatch());
        // Typed were pH 7.5, temperature 80, TA 110 and CH 350, and the row holds 350 before 110.
        // The two numbers differ so that a swap between them cannot go unnoticed.
        QCOMPARE(row.mid(1), (QStringList{"7.5", "80", "350", "110",
                                          "Cloudy after rain\nadded 'shock'; -- \"1 kg\""}));
        // The cell shows the comment on one line, with a return sign in place of the line break,
        // while the row compared above still holds the break itself.
        QCOMPARE(window->model()->index(0, 5).data().toString(),
                 QStringLiteral("Cloudy after rain \u21b5 added 'shock'; -- \"1 kg\""));

        // The spaces around 7.2 must go but the comma in 1,300 must stay, which a reading parsed
        // and formatted again might lose.
        typeReadings({" 7.2 ", "78", "120", "1,300"});
        QCOMPARE(pressAppend(QString()).boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 2);
        // Newest first; the readings as typed, trimmed.
        QCOMPARE(rowsOf(window).value(0).mid(1), (QStringList{"7.2", "78", "1,300", "120", ""}));

        // Double-click the older entry's comment, type, end the edit: saved.
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // The first entry has moved from row 0 to row 1, as the second append went in above it.
        auto *editor = doubleClickComment(window, 1);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->toPlainText(), QStringLiteral("Cloudy after rain\nadded 'shock'; -- \"1 kg\""));
        // With everything selected, the typed text replaces the old two-line comment instead of
        // being added to it.
        editor->selectAll();
        typeText(editor, QStringLiteral("Clear now — pH ok"));
        QTest::keyClick(editor, Qt::Key_Tab);   // the edit ends
        // The id is taken from the model, but the comment is then fetched from the file with a new
        // TestLog, so the check proves that the edit was stored and not only shown.
        const qint64 olderId = window->model()->index(1, 0).data(LogTableModel::EntryIdRole).toLongLong();
        QCOMPARE(TestLog(logPath()).entry(olderId).value.comment, QStringLiteral("Clear now — pH ok"));
        QCOMPARE(window->model()->index(1, 5).data().toString(), QStringLiteral("Clear now — pH ok"));
        // Only the comment can be edited.
        QVERIFY(!(window->model()->flags(window->model()->index(1, 1)) & Qt::ItemIsEditable));

        // The context menu on an entry.
        const QModelIndex newest = window->model()->index(0, 0);
        // visualRect answers in viewport coordinates. The event is therefore sent to the viewport,
        // with its global position mapped from the same point.
        const QPoint pos = list->visualRect(newest).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list->viewport(), &menuEvent);
        QMenu *menu = window->contextMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << a->text();
        // Only the first three captions and their order are fixed; entries after them may change
        // freely. The actions are picked by position below, so a new entry among the first three
        // would shift them.
        QCOMPARE(captions.mid(0, 3),
                 (QStringList{"Edit e&ntry\u2026", "&Edit comment", "&Delete entry\u2026"}));
        QAction *edit = menu->actions().at(1);
        QAction *remove = menu->actions().at(2);
        QVERIFY(edit->isEnabled() && remove->isEnabled());
        // The comment edit was made on the older entry, whose pH is 7.5. Finding 7.2 shows that
        // the menu acts on the row under the pointer.
        QCOMPARE(window->currentEntry()->readings.ph, QStringLiteral("7.2"));

        // "Edit comment" opens the same editor; Esc gives the change up.
        menu->hide();
        // Qt views give up a closed editor with deleteLater, so it can linger as a child. Unless
        // it is deleted now, the search by name below could find that old editor instead of the
        // new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the last editor
        edit->trigger();
        editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor && editor->isVisible());
        typeText(editor, QStringLiteral("not kept"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // This entry was appended without a comment, so any part of the typed text that got
        // through would show here.
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, QString());

        // "Delete entry…" asks first; Cancel keeps it, Delete deletes it.
        ModalScript no;
        // The answer is the caption of the button to press, so it has to change along with the
        // captions in the dialog.
        no.answer = QStringLiteral("Cancel");
        runWithModals([&] { remove->trigger(); }, no);
        QCOMPARE(no.boxes.size(), size_t(1));
        QCOMPARE(no.boxes[0].title, QStringLiteral("Delete entry"));
        // The box must name the entry by its readings, here those of the newest one, so that the
        // user can tell which entry is about to go.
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
        // A count of 1 does not tell which entry went; the comment typed earlier shows that the
        // older one stayed.
        QCOMPARE(rowsOf(window).value(0).value(5), QStringLiteral("Clear now — pH ok"));

        // Right-click beside the entries: nothing to edit or delete.
        const QPoint below(5, list->viewport()->height() - 3);
        // Only one row is left, so a point three pixels above the viewport's bottom edge falls
        // beneath it.
        QContextMenuEvent emptyEvent(QContextMenuEvent::Mouse, below, list->viewport()->mapToGlobal(below));
        // The current entry is dropped before the click, as the remaining one could otherwise keep
        // both actions enabled although nothing lies under the pointer.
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
        // No answer was scripted for this run, as the only box expected is a message with a single
        // OK button.
        QCOMPARE(again.boxes.size(), size_t(1));
        QCOMPARE(again.boxes[0].text, QStringLiteral("The test log is already empty."));
        QCOMPARE(again.boxes[0].buttons, QStringList{"OK"});
    }

    // A log this user may only read: shown, with a note that it cannot be
    // changed, and Append says so before asking for a comment.
    void readOnlyLogIsShownWithANote()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}}));
        QVERIFY(QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The bytes are taken after seeding, so the comparison at the end covers everything the
        // viewing and the refused Append did.
        const QByteArray before = bytesOf(logPath());
        {
            // Lives only as long as the inner block, so it is gone before the file's permissions
            // are given back.
            const ObeyFilePermissions asAUser;
            ModalScript script;
            frmLog *window = viewLog(&script);
            // Viewing a read-only log is no error: the note inside the window takes the place of a
            // box.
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
            // The script offers a comment, but no comment dialog may be recorded: the refusal has
            // to come before the user has typed anything.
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
        // Five equal entries are enough, as this test goes by counts alone.
        QList<tw::LogReadings> five(5, {"7.5", "80", "350", "110"});
        seedLog(fixtureEntries(five));
        frmLog *window = viewLog();
        ModalScript script;
        script.answer = QStringLiteral("Clear Log");
        // Called while a box is open, which places the new entries after the log was counted and
        // before the question is answered.
        script.onBox = [&](QMessageBox *box) {
            // Only the question is meant. The report that follows is a box too, and without this
            // check it could trigger a second batch of entries.
            if (box->text().contains(QStringLiteral("will be emptied")))
                [&] {
                    // QVERIFY leaves its function with a bare return, which a lambda returning
                    // bool cannot contain, so the check sits in a void lambda of its own.
                    QVERIFY(TestLog(logPath()).appendAll(fixtureEntries({{"7", "81", "300", "90"},
                                                                         {"7", "82", "300", "90"},
                                                                         {"7", "83", "300", "90"}})).ok());
                }();
            return true;
        };
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, script);
        const std::vector<SeenBox> &boxes = script.boxes;
        // First the question, then the report about the entries that were kept.
        QCOMPARE(boxes.size(), size_t(2));
        QVERIFY(boxes[0].text.contains(QStringLiteral("all 5 entries will be deleted")));
        QCOMPARE(boxes[1].title, QStringLiteral("Clear Log"));
        QVERIFY2(boxes[1].text.contains(QStringLiteral("3 entries added since the question was asked")),
                 qPrintable(boxes[1].text));
        // 5 counted and 3 added make 8; the clear removes the 5 and leaves 3.
        QCOMPARE(TestLog(logPath()).count().value, 3);
        // The window may catch up a little later than the file, so its count is polled.
        QTRY_COMPARE(window->model()->rowCount(), 3);
    }

    void aFolderInTheLogsPlaceIsNamed()
    {
        // Makes a folder under the very name the log file would have.
        QVERIFY(QDir().mkpath(logPath()));
        ModalScript script;
        frmLog *window = viewLog(&script);
        // Either outcome will do, no window at all or one that is not shown; the test binds only
        // the box.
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
        // The guard puts HOME back even when a failed check returns early, so later tests in this
        // process do not run without it.
        auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        ModalScript script;
        frmLog *window = viewLog(&script);
        QVERIFY(!window || !window->isVisible());
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY2(script.boxes[0].text.contains(QStringLiteral("No place for the test log is known")),
                 qPrintable(script.boxes[0].text));
        // Append has to find the missing place by itself and give the same reason as View Log,
        // again before any comment is asked for.
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript append = pressAppend(QStringLiteral("nowhere"));
        QVERIFY(append.commentDialogs.empty());
        QCOMPARE(append.boxes.size(), size_t(1));
        QVERIFY(append.boxes[0].text.contains(QStringLiteral("No place for the test log is known")));
    }

    void garbageAtTheLogsPlaceIsSetAsideOnView()
    {
        // Nothing has made the data folder yet, and opening a file for writing does not create its
        // parent folder.
        QDir().mkpath(m_dataDir);
        const QByteArray garbage(5000, '\x17');
        {
            // The block closes the file, and so flushes it, before the log is viewed.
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
        // The file set aside must hold all 5000 bytes as written: neither cut short nor touched by
        // an attempt to open it.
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
        // Raised only after seeding, so that the entries are written while the log still has its
        // usual version.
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
        // Yes is scripted although no question is expected. If one were asked all the same, the
        // log would be emptied and the checks below would fail.
        clear.answer = QStringLiteral("Clear Log");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));   // refused, not asked
        QVERIFY(clear.boxes[0].text.startsWith(QStringLiteral("The log was not cleared.")));
        QCOMPARE(window->model()->rowCount(), 2);
        // Compared with the bytes taken after the version was raised, so viewing, Append and Clear
        // together must not have written anything to this file.
        QCOMPARE(bytesOf(logPath()), before);
    }
};

TIDEWELL_LOG_WINDOW_TEST_MAIN(TestLogCommands)

#include "tst_logcommands.moc"
