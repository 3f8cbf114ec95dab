// The log window through the real widgets: as designed, one at a time,
// its list (scrolling, End and Home, sorting by a header, comments edited
// in place up to their cap, long ones opened at once), a damaged log under
// it, closing it under its own dialogs, where the log is, and Print.
#include "LogGuiFixture.h"

#include "ui/logmodule/frmLog.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/ReportPreview.h"
#include "ui/shared/AppStyle.h"
#include "ui/shared/Twips.h"

#include "log/TestLog.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUrl>

using namespace tw::ui;
using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;

// Drives the real log window with simulated mouse and key events, then checks the outcome in the
// widgets and, where data is at stake, in the log file read back by a TestLog of the test's own. A
// test that needs entries writes them with seedLog before it calls viewLog, so that the window
// opens on them. Clicks that open a modal dialog run inside a helper whose callbacks act on the
// dialog while the click still waits for it. The notices about overlong comments run no nested
// loop and are looked up through QApplication instead. Closing the window hides it at once but
// deletes it later, so tests of its end send the DeferredDelete events themselves.
class TestLogWindow : public LogWindowTest {
    Q_OBJECT

public slots:
    // Stands in for the file manager.
    void openedUrl(const QUrl &url) { m_opened << url; }

private:
    // Filled by openedUrl while the test of the Log menu has it registered as the handler for file
    // URLs. That test clears it first, then compares the whole list, so a second opening would
    // show as well.
    QList<QUrl> m_opened;

private slots:
    void windowAsDesigned()
    {
        frmLog *window = viewLog();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("frmLog"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pool Test Log"));
        // The client area below the log's own menu bar keeps its size.
        QWidget *client = window->findChild<QWidget *>(QStringLiteral("clientArea"));
        QVERIFY(client);
        // Sizes are given in twips and converted by the same helpers throughout, so the checks
        // compare pixels with pixels.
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
        // The list must take its text and base colours from the application's palette, not set its
        // own.
        QCOMPARE(list->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        QCOMPARE(list->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

        const struct { const char *header; int width; Qt::Alignment align; } columns[] = {
            {"Date & Time", 2200, Qt::AlignLeft}, {"pH", 1000, Qt::AlignHCenter},
            {"Temp", 1200, Qt::AlignHCenter},     {"CH", 1200, Qt::AlignHCenter},
            {"TA", 1200, Qt::AlignHCenter},       {"Comments", 3500, Qt::AlignLeft}};
        // Column widths and header texts are checked in model order, 0 to 5, which other tests
        // rely on when they use column 1 for pH, 3 for CH and 5 for the comment.
        QHeaderView *header = list->horizontalHeader();
        QCOMPARE(header->count(), 6);
        int total = 0;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(),
                     QString::fromLatin1(columns[i].header));
            QCOMPARE(header->sectionSize(i), twips(columns[i].width));
            const auto align = list->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole)
                                   .value<Qt::Alignment>();
            // Only the horizontal part is compared, so a vertical flag in the model's alignment
            // makes no difference.
            QCOMPARE(align & Qt::AlignHorizontal_Mask, columns[i].align);
            total += header->sectionSize(i);
        }
        // The columns add up to 2200 + 1000 + 3 × 1200 + 3500 = 10300 twips against a list of
        // 9855, so the end of the Comments column starts out of view. Tests that click a comment
        // may have to scroll to it first.
        QVERIFY(total > list->width());   // wider than the list, as designed

        const struct { const char *name, *caption; QRect geometry; } buttons[] = {
            {"cmdPrint", "Print", twipsRect(2580, 3000, 1335, 375)},
            {"cmdClose", "Close", twipsRect(5460, 3000, 1335, 375)}};
        for (const auto &b : buttons) {
            auto *button = window->findChild<QPushButton *>(QString::fromLatin1(b.name));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(button->geometry(), b.geometry);
            // In a QDialog, a default or auto-default button takes an Enter pressed in another
            // widget; neither button may do that here.
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }

        // Focus starts on the list; Tab goes list, Print, Close.
        QVERIFY(QTest::qWaitForWindowActive(window));
        // QApplication has no focus widget until one of its windows is active, hence the wait just
        // before.
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdPrint"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdClose"));
        // No cancel button: Esc leaves the window open.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }

    // A second request for the log gives back the window already open; after a close, a new one is
    // made.
    void oneWindowAtATime()
    {
        frmLog *first = viewLog();
        QVERIFY(first && first->isVisible());
        QCOMPARE(viewLog(), first);
        int shown = 0;
        // Counts the visible windows by object name, so a second log window would be found even if
        // viewLog returned the first one's pointer.
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->isVisible() && w->objectName() == QLatin1String("frmLog");
        QCOMPARE(shown, 1);

        // The QPointer turns null when the window is destroyed, which the plain pointer could not
        // tell.
        QPointer<frmLog> closed = first;
        QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("cmdClose")),
                          Qt::LeftButton);
        // The plain pointer may still be used here: the close has hidden the window, but its
        // deletion waits for the posted event sent next.
        QVERIFY(!first->isVisible());
        // Deferred deletes wait for control to return to the event loop, which does not happen
        // inside a test function, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed.isNull());   // discarded
        frmLog *again = viewLog();
        QVERIFY(again && again->isVisible());
    }

    void closingTheWindowSavesACommentBeingTyped()
    {
        // Saved once, by the edit that closed when the focus left it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("does not belong to this view")));
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // Row 0 is the newest entry and column 5 its comment.
        const QModelIndex cell = window->model()->index(0, 5);
        // The clicks below aim at the centre of the cell in viewport coordinates, so the cell has
        // to be scrolled into view first.
        list->scrollTo(cell);
        // A double-click is a press, then the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor);
        // The seeded comment is "fixture" and the typing goes on at its end, so the saved text
        // also proves that the editor opened with the stored comment in it. The line break must
        // survive as part of the comment.
        typeText(editor, QStringLiteral(" and more\nsecond line"));
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
        // Read from the file by a separate TestLog, so that a text held only by the window would
        // not pass.
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment,
                 QStringLiteral("fixture and more\nsecond line"));
    }

    // Reading a long comment whole, of a log another command found damaged,
    // neither resets the list under the view nor sets the file aside.
    void aLongCommentOfADamagedLogNeverResetsTheList()
    {
        // 400 comments of 400 characters make 160,000 characters, enough to spread the rows over
        // several database pages. Damage to one page can then leave other rows readable.
        QList<LogEntry> many = fixtureEntries(QList<tw::LogReadings>(400, {"7.5", "80", "350", "110"}));
        for (LogEntry &e : many)
            e.comment = QString(400, QLatin1Char('c'));
        many.last().comment = QString(3000, QLatin1Char('L'));   // the newest, row 0
        seedLog(many);
        // The damage is done before the window opens, so the window meets it as it would a file
        // damaged earlier.
        QVERIFY(damageTablePage(logPath(), 0.3));
        frmLog *window = viewLog();
        QVERIFY(window);
        // A command of the window's (Show trends, say) reads the damaged rows.
        qint64 damagedId = 0;
        {
            TestLog probe(logPath());
            // Looks for the lowest id that no longer reads, and stops there. The probe is a
            // TestLog of its own, closed at the end of the block, so the window's log has not met
            // the damage yet.
            for (qint64 id = 1; id <= 400 && damagedId == 0; ++id)
                if (!probe.entry(id).ok())
                    damagedId = id;
        }
        // Without an unreadable row the rest would pass while testing nothing.
        QVERIFY(damagedId > 0);
        // This time the window's own TestLog reads the row, so it is the one that finds the damage
        // before the comment is opened.
        QVERIFY(!window->testLog().entry(damagedId).ok());

        // The spy starts only now, so that it counts just the resets caused by opening the
        // comment.
        QSignalSpy resets(window->model(), &QAbstractItemModel::modelReset);
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(0, 5);
        ModalScript script;
        runWithModals([&] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            // Lets the event loop run while boxes are still being handled, so that a reset or a
            // box queued by the double-click comes up inside the script.
            QTest::qWait(50);
        }, script);
        QCOMPARE(resets.size(), 0);
        // A log set aside would leave a file with "damaged" in its name in the data folder.
        QCOMPARE(QDir(m_dataDir).entryList({QStringLiteral("*damaged*")}), QStringList());
        // A box is allowed here but not required; if one comes, it has to speak of the damage.
        for (const SeenBox &box : script.boxes)
            QVERIFY2(box.text.contains(QStringLiteral("damaged")), qPrintable(box.text));
        // The editor may or may not have opened, so both outcomes are accepted. Escape gives up
        // the edit.
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        if (editor && editor->isVisible())
            QTest::keyClick(editor, Qt::Key_Escape);   // nothing is written
    }

    // An entry added while the list is scrolled down leaves it where it is.
    void addingAnEntryKeepsTheScrollPosition()
    {
        QList<LogEntry> past = fixtureEntries(QList<tw::LogReadings>(1000, {"7.5", "80", "350", "110"}));
        // The entries lie an hour apart, from 2020-01-01 08:00 to 2020-02-11 23:00 UTC, 999 hours
        // later. The appended one is newer than all of them and so goes in at row 0, above the
        // rows in view.
        for (int i = 0; i < past.size(); ++i)
            past[i].testedAt = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(3600 * i);
        seedLog(past);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        list->scrollTo(window->model()->index(500, 0), QAbstractItemView::PositionAtTop);
        // Identifies the top row by its entry id, because its row number changes: what was row 500
        // becomes row 501 once the new entry goes in above it.
        const auto topId = [&] {
            return list->indexAt(QPoint(1, 1)).data(LogTableModel::EntryIdRole).toLongLong();
        };
        const qint64 before = topId();
        // A point with no row under it would give an invalid index, whose id reads as 0, and two
        // zeros would compare equal below.
        QVERIFY(before > 0);
        typeReadings({"7.5", "80", "110", "350"});
        QCOMPARE(pressAppend(QStringLiteral("new")).boxes.size(), size_t(1));
        QCOMPARE(window->model()->rowCount(), 1001);
        QCOMPARE(topId(), before);
        // The new entry, newest, is the selected one.
        QCOMPARE(list->currentIndex().row(), 0);
        // The new entry is current although it is out of view. A view normally scrolls to its
        // current index when that changes, which is why the id at the top is checked as well.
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
        // Entries are seeded oldest first and listed newest first, so the first one seeded ends up
        // in the last row, 19999.
        many.first().comment = QStringLiteral("the oldest");
        seedLog(many);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // The whole count has to be there at opening; rows fetched in batches would make End stop
        // short of the oldest entry.
        QCOMPARE(window->model()->rowCount(), 20000);
        list->setFocus();
        // Starts in column 1 to show that the keys keep the column. A plain QTableView would go to
        // the last column on End, and would change the row only with Ctrl.
        list->setCurrentIndex(list->model()->index(0, 1));
        QTest::keyClick(list, Qt::Key_End, modifiers);
        QCOMPARE(list->currentIndex().row(), 19999);
        QCOMPARE(list->currentIndex().column(), 1);
        QCOMPARE(window->currentEntry()->comment, QStringLiteral("the oldest"));
        // Being current is not enough: the row must also have been scrolled into view.
        QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
        // And back, the newest.
        QTest::keyClick(list, Qt::Key_Home, modifiers);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->currentIndex().column(), 1);
        QCOMPARE(window->currentEntry()->comment, QStringLiteral("fixture"));
        // All the other entries carry the comment "fixture", so the time is what tells the newest
        // from the rest.
        QCOMPARE(window->currentEntry()->testedAt, many.last().testedAt);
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
        // A QPointer, because the window is destroyed during the test and the check further down
        // asks whether it is gone.
        QPointer<frmLog> window = viewLog();
        QVERIFY(window);
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        // Makes the entry current, so that Delete entry has something to ask about.
        list->setCurrentIndex(window->model()->index(0, 0));
        ModalScript script;
        const auto closeWindow = [&] { window->close(); };
        // Message boxes arrive here and other dialogs in onOther; both close the window from
        // inside the dialog's own event loop.
        script.onBox = [&](QMessageBox *) {
            closeWindow();
            return false;
        };
        script.onOther = [&](QWidget *) { closeWindow(); };
        runWithModals([&] {
            // The data rows name either a push button or a menu action, so a button of that name
            // is tried first and an action second.
            if (auto *button = window->findChild<QPushButton *>(action))
                button->click();
            else if (auto *command = window->findChild<QAction *>(action))
                command->trigger();
        }, script);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Boxes and other dialogs together must come to exactly one: none means the command opened
        // nothing, two that a further dialog followed the close.
        QCOMPARE(script.boxes.size() + size_t(script.others), size_t(1));
        QVERIFY(!window);
        // Only the main window may be left, so the dialog has gone along with its parent.
        QCOMPARE(visibleTopLevels(), QWidgetList{m_f->window.get()});
        // Closing the window under the Delete question must count as a no.
        QCOMPARE(TestLog(logPath()).count().value, 1);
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
        // With 9,998 characters in place and a cap of 10,000, "12" still fits out of "12345" and
        // "345" does not.
        const QString almost(9998, QLatin1Char('w'));
        QStringList notices;
        // Types (or pastes) five characters where two still fit.
        const auto overfill = [&](QPlainTextEdit *edit) {
            edit->setFocus();
            edit->setPlainText(almost);
            // setPlainText leaves the cursor at the start, and the new characters have to land at
            // the end for the expected text to match.
            edit->moveCursor(QTextCursor::End);
            if (paste) {
                QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeText(edit, QStringLiteral("12345"));
            }
            // The box shows without a nested event loop; read it and close it.
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeWindow()));
            // Closes the boxes one after another and notes the text of each, so that a second
            // notice for the same typing would make the count below 2.
            while (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                notices << box->text();
                box->button(QMessageBox::Ok)->click();
                QCoreApplication::processEvents();
            }
        };
        // What the editor held after the overfill. It is taken while the editor still exists, and
        // later compared with both the expected text and the stored comment.
        QString kept;
        if (where == QLatin1String("append")) {
            typeReadings({"7.5", "80", "110", "350"});
            ModalScript script;
            // Runs while the comment dialog is open inside the click on Append; accepting the
            // dialog lets that click go on and store the entry.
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
            // Opens the editor directly, without a double-click, as only the typing in it matters
            // here.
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
        // The cap itself is still allowed: 10,000 characters open for editing, and only longer
        // comments are read-only.
        QTest::newRow("10,000: at the cap") << 10000 << true;
        QTest::newRow("100,000") << 100000 << false;
        QTest::newRow("1,000,000") << 1000000 << false;
    }

    void longCommentsOpenAtOnce()
    {
        QFETCH(int, length);
        QFETCH(bool, editable);
        QList<LogEntry> entries = fixtureEntries({{"7.5", "80", "350", "110"}});
        // One unbroken run of the same letter, with no blank at which a line could wrap: the slow
        // case.
        entries[0].comment = QString(length, QLatin1Char('x'));
        seedLog(entries);
        frmLog *window = viewLog();
        auto *list = window->findChild<QTableView *>(QStringLiteral("lvLog"));
        const QModelIndex cell = window->model()->index(0, 5);
        list->scrollTo(cell);
        const QPoint at = list->visualRect(cell).center();
        // The first press of the double-click is sent before the clock starts, so that only the
        // opening is timed.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        auto *editor = list->findChild<QPlainTextEdit *>(QStringLiteral("commentEditor"));
        QVERIFY(editor);
        // Going to the end and repainting at once brings the layout and drawing of the far end of
        // the text into the measured time; opening alone could put that work off.
        editor->moveCursor(QTextCursor::End);
        editor->repaint();
        QCoreApplication::processEvents();
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(editor->isReadOnly(), !editable);
        // The seeded comment has no line breaks, so any found in the editor's text are left out of
        // the comparison.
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
        // The stored comment is compared exactly, without removing anything, so a line break
        // present only in the editor must not have reached the log.
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, entries[0].comment);
    }

    void headerClickSortsReadingsAsNumbers()
    {
        // The values tell numbers from text: as text, 10 and 12 would come before 7.5 and 9, and
        // "1,200" before "300" and "95".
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
            // The click lands 8 pixels inside the section, clear of its left border, where a press
            // would begin a column resize. The viewport position allows for the list being
            // scrolled sideways.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 8, header->height() / 2));
        };
        clickHeader(1);
        const QStringList once = column(1);
        // Either direction is accepted for the first click; the second must then give exactly the
        // reverse. No value occurs twice, so each direction has only one right order.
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

    // The Log menu names the log's file and opens its folder.
    void theLogMenuShowsWhereTheLogIs()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        frmLog *window = viewLog();
        auto *location = window->findChild<QAction *>(QStringLiteral("actLogLocation"));
        QVERIFY(location);
        QCOMPARE(location->text(), QStringLiteral("Log file: ") + QDir::toNativeSeparators(logPath()));
        m_opened.clear();
        // Desktop services call the slot by its name, so openedUrl must remain a slot that takes
        // one QUrl.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
        const ModalScript seen = runLogCommand(window, "actOpenLogFolder", QString());
        // Taken off before the checks that follow, since a failed QCOMPARE returns at once and
        // would leave the handler in place for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(seen.boxes.size(), size_t(0));
        // The folder is what opens, not the log file in it.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dataDir)});
        const QMenu *logMenu = window->findChild<QMenu *>(QStringLiteral("mnuLog"));
        QVERIFY(logMenu->actions().contains(location));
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
        // With 0 entries nothing is written at all, so the window opens without a seeded log.
        if (entries)
            seedLog(fixtureEntries(readings));
        frmLog *window = viewLog();
        // Starting values that no real report could give: if the dialog is not a ReportPreview,
        // the callback returns early and the comparisons below fail.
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
                // The report may still be laying out its pages when the dialog shows, so the
                // counts are read only once it says it has finished.
                QTRY_VERIFY(preview->report().laidOut());
                pages = preview->report().pageCount();
                held = preview->report().entriesLaidOut();
                // Ends the preview's event loop, so that the click on Print can return.
                preview->reject();
            });
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Print Preview - Pool Test Log"));
        QVERIFY(allTests);
        QCOMPARE(daysOffered, entries > 0);
        QCOMPARE(held, entries);
        // An empty log still gives one page. For 120 entries only a lower bound of three pages is
        // set, while the number of entries laid out is checked exactly above.
        if (entries == 0)
            QCOMPARE(pages, 1);
        else
            QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    }
};

TIDEWELL_LOG_WINDOW_TEST_MAIN(TestLogWindow)

#include "tst_logwindow.moc"
