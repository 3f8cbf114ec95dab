// Append to Log from the Chemistry tab through the real widgets: the
// comment box and its keys, the time of the test, what it refuses (what
// Calculate refuses, and Edit entry… the same), a failed append keeping
// the comment, no place to write, entries outliving the program, and the
// SI chart of what was appended.
#include "LogGuiFixture.h"

#include "ui/logmodule/EntryDialog.h"
#include "ui/logmodule/frmLog.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/TestTimeEdit.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/TrendWindow.h"

#include "core/Chemistry.h"
#include "log/TestLog.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace tw::ui;
using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;

// Drives the main window's readings boxes and its append button, and the log window, then checks
// what reached the database by opening logPath() anew through TestLog. A button press that opens
// modal dialogs runs inside runWithModals, whose ModalScript must be filled in beforehand: it
// answers the dialogs and keeps the message boxes for checking afterwards. Readings are typed in
// the tab's order, pH, Temp, TA, CH, while LogEntry and the log's list hold pH, Temp, CH, TA, so
// the last two swap places between input and expectation. Stored entries are read back newest
// first.
class TestLogAppend : public LogWindowTest {
    Q_OBJECT

private slots:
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

    // The callback acts while the comment dialog is open and only gathers names and focus in
    // locals; they are compared after the click has returned. The data row decides which key
    // closes the dialog and whether one entry or none must then be stored.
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
            // The line break is typed into the box itself. The dialog must survive it, or the Tab
            // checks that follow could not run, and the stored comment must still contain it.
            typeText(edit, QStringLiteral("two\nlines"));
            QTest::keyClick(edit, Qt::Key_Tab);
            // A focused widget without an object name is told by its text property instead, which
            // is how the expected "OK" can stand for a button while "txtComment" stands for the
            // box.
            focusAfterTab = QApplication::focusWidget()->objectName().isEmpty()
                ? QApplication::focusWidget()->property("text").toString()
                : QApplication::focusWidget()->objectName();
            // Sent to whatever has the focus now, not to edit: Tab has just moved it away, and the
            // way back must start from there.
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
                // With both flags off, the dialog's default-button mechanism cannot be what turns
                // Return into a click. The button that has the focus must answer, so Return on
                // Cancel can never end up as OK.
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
        // Read through a fresh TestLog, so this sees what is in the file and not what a window
        // holds in memory.
        const auto entries = TestLog(logPath()).entries().value;
        QCOMPARE(entries.size(), added ? 1 : 0);
        if (added)
            QCOMPARE(entries[0].comment, QStringLiteral("two\nlines"));
    }

    // An append that fails after the comment was typed keeps the comment:
    // on the clipboard, and offered again by the next Append to Log.
    void aFailedAppendKeepsTheComment()
    {
        // One entry is there from the start, which gives the counts below their meaning: still 1
        // after the failed append, 2 after the one that succeeds.
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        typeReadings({"7.2", "78", "100", "300"});
        const QString typed = QStringLiteral("Shocked at dusk, 2 bags");
        // Another writer holds the log while the comment is typed.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        // A named connection of its own, apart from those the program opens, so that SQLite treats
        // it as a separate user of the file and its lock holds the program out.
        other.setDatabaseName(logPath());
        QVERIFY(other.open());
        ModalScript first;
        first.comment = typed;
        first.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            // The lock is taken only once the comment dialog is up. A log that cannot be written
            // is refused before the comment is asked for, as unwritableFolderRefusesTheAppend
            // shows, so an earlier lock could end the append before there was a comment to keep.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            edit->setFocus();
            typeText(edit, typed);
            dialog->accept();
        };
        auto *append = m_f->window->findChild<QPushButton *>(QStringLiteral("cmdAppender"));
        // Emptied first, so that the comment found there afterwards can only have been put there
        // by the failed append.
        QGuiApplication::clipboard()->clear();
        runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, first, 20000);
        // The lock must go before the checks below, which read the same file, and before the
        // second append, which writes to it.
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
        // Assigning an empty QSqlDatabase drops this handle's hold on the connection. Qt wants no
        // handle left when removeDatabase is called, and otherwise warns that the connection is
        // still in use.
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
        // Nothing is typed this time: the dialog is accepted with the text it opened with, so the
        // comment stored at the end proves that the offered text is really used. The readings are
        // still in the tab's boxes from before.
        second.onComment = [&](QDialog *dialog, QPlainTextEdit *edit) {
            offered = edit->toPlainText();
            dialog->accept();
        };
        runWithModals([&] { QTest::mouseClick(append, Qt::LeftButton); }, second);
        QCOMPARE(offered, typed);
        QCOMPARE(TestLog(logPath()).count().value, 2);
        QCOMPARE(TestLog(logPath()).entries().value.value(0).comment, typed);
    }

    // An empty text column means that the expected wording is taken from tw::checkReadings at run
    // time; the other rows spell it out. The rows also serve editRefusesWhatAppendRefuses, so one
    // added here is tried on the edit dialog too.
    void appendRefusesWhatCalculateRefuses_data()
    {
        QTest::addColumn<QStringList>("typed");   // pH, Temp, TA, CH
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString missing = QStringLiteral(
            "Please ensure you fill in all fields before clicking on 'Calculate'.");
        QTest::newRow("pH empty") << QStringList{"", "80", "110", "350"} << missing << "Error!";
        QTest::newRow("CH empty") << QStringList{"7.5", "80", "110", ""} << missing << "Error!";
        // A single space does not count as a missing reading: the box has the title "Tidewell",
        // not the "Error!" of an empty field.
        QTest::newRow("a blank is not empty") << QStringList{" ", "80", "110", "350"} << QString()
                                              << "Tidewell";
        QTest::newRow("a unit") << QStringList{"7.5", "80F", "110", "350"} << QString() << "Tidewell";
        QTest::newRow("a word") << QStringList{"7.5", "80", "110", "high"} << QString() << "Tidewell";
        // The message must quote the reading as it was typed. For the largest double that means
        // the very characters 1.7976931348623157e308, not a number formatted again.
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
        // The indexes cross over here: typed[3] is CH and goes to calcium, typed[2] is TA and goes
        // to alkalinity. Designated initializers have to follow the order in which the struct
        // declares its members, so the lines cannot be rearranged to match the tab.
        const auto expected = tw::checkReadings({.ph = typed[0].toStdString(), .temp = typed[1].toStdString(),
                                                 .calcium = typed[3].toStdString(),
                                                 .alkalinity = typed[2].toStdString()});
        QVERIFY(expected.has_value());
        // For rows that leave the text open, the rule's own message becomes the expected one and
        // the next comparison is true by construction. For the others it ties the literal in the
        // table to the rule, before the box is compared with both.
        if (text.isEmpty())
            text = QString::fromStdString(expected->text);
        QCOMPARE(QString::fromStdString(expected->text), text);
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, text);
        QCOMPARE(script.boxes[0].title, title);
        QCOMPARE(script.boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(script.boxes[0].buttons, QStringList{"OK"});
        QVERIFY(script.commentDialogs.empty());
        // A refused append must not even create the log file, so the readings have to be checked
        // before the log is made.
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    // The new test is placed by the time chosen in the dialog, not by when it was entered. 18:45
    // local on 2 June falls between 09:00 UTC on 1 June and 09:00 UTC on 3 June at any UTC offset
    // in use, so the expected place, index 1 of three, does not depend on the machine's time zone.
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
        // Stays at -1 if the callback never gets as far as the time field, which the check for 0
        // or more then reports. The upper bound has to leave room for the seconds the field does
        // not show: opened at 10:03:50, it may read 10:03:00, which is 50 seconds off.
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
        // The dialog takes local time and the log keeps UTC, so the chosen time is converted
        // before it is compared.
        QCOMPARE(stored[1].testedAt, chosen.toUTC());
        QCOMPARE(stored[1].comment, QStringLiteral("written down at the pool"));
        // In the list between the two it was made between, and selected.
        QCOMPARE(rowsOf(window).value(1), (QStringList{"2026-06-02 18:45", "7.3", "79", "320", "100",
                                                       "written down at the pool"}));
        // The selected row is matched by id, so this holds only if the selection moved to the
        // entry just added and not merely to a row that looks alike.
        QCOMPARE(window->currentEntry()->id, stored[1].id);
    }

    // The rows lie on both sides of the allowance for a fast clock: 4 minutes ahead is accepted
    // and 6 is refused, for an append. The exact limit between them is not pinned down. Editing is
    // held to the same rule, with a day ahead and 4 minutes ahead.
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
            // Worked out at the moment of use. The data function runs before the test, so a time
            // fixed there would be less far ahead by the time OK is pressed.
            ahead = QDateTime::currentDateTime().addSecs(aheadMinutes * 60);
            dialog->findChild<TestTimeEdit *>(QStringLiteral("dtpTestedAt"))->setDateTime(ahead);
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            // Read straight after the click, which returns only when OK has been dealt with,
            // including a refusal box. A refused dialog remains open and has to be cancelled, or
            // the append's click would never return.
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        };
        ModalScript script;
        if (editing) {
            EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Ph));
            QVERIFY(dialog);
            // The edit dialog is already open when doubleClickCell returns it, so tryTime can be
            // called directly, unlike in the append branch, where the click itself opens the
            // dialog and waits for it.
            runWithModals([&] { tryTime(dialog); }, script);
        } else {
            typeReadings({"7.5", "80", "110", "350"});
            // From the dialog's own event loop, where its boxes are answered.
            script.onComment = [&](QDialog *dialog, QPlainTextEdit *) {
                // dialog is captured by value because it is a parameter of the callback and is
                // gone when the timer fires; what is captured by reference belongs to the test
                // function, which is still waiting on the click. Passing dialog as the context
                // drops the call if the dialog is destroyed first.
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
            // The start is compared only up to the opening bracket and the end on its own; the
            // text between them is left unchecked.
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
        // The stored time has no seconds: a test set to 10:03:47 is kept as 10:03:00. Being ahead
        // of the clock, it is also the newest, hence index 0. An edit leaves one entry, an append
        // makes two.
        const QDateTime minute(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute()));
        QCOMPARE(after.size(), editing ? 1 : 2);
        QCOMPARE(after[0].testedAt, minute.toUTC());
    }

    // The same readings go through two routes, the SI box on the tab and the chart in the trend
    // window, and must give the same figure to two decimals. The seeded entry has no figure at
    // all, so it may appear only in the note under the chart.
    void siChartShowsWhatCalculateSiShows()
    {
        // Kept by an older version: a pH off the scale cannot be rated.
        seedLog({LogEntry{0, QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC), {"74", "80", "350", "110"},
                          "typo", true}});
        m_f->setVolume("20,250");
        // Besides plain readings these cover an exponent, a thousands comma, blanks around a
        // number, zero TA and CH, and both ends of the pH scale, 0 and 14, which still count as
        // inside it.
        const QStringList sets[] = {
            // pH, Temp, TA, CH, as on the tab
            {"7.5", "80", "110", "350"},   {"7.196", "30", "110", "350"}, {"7.0", "60", "60", "150"},
            {"8.0", "90", "150", "500"},   {"7.4", "1e2", "95", "1,300"}, {" 7.25 ", "78.5", "0", "0"},
            {"0", "-40", "100000", "5"},  {"14", "212", "5", "100000"},
        };
        // Paired by id because the tests are appended in quick succession: their times, kept to
        // the minute, can be equal, and the chart need not list them in the order they were made.
        QMap<qint64, QString> shown;   // entry id -> the SI box after Calculate SI
        for (const QStringList &set : sets) {
            typeReadings({set[0].toUtf8().constData(), set[1].toUtf8().constData(),
                          set[2].toUtf8().constData(), set[3].toUtf8().constData()});
            m_f->click(QStringLiteral("Command3"));
            const QString si = m_f->text(QStringLiteral("txtSI"));
            QVERIFY2(!si.isEmpty(), qPrintable(set.join(' ')));
            QCOMPARE(pressAppend(QStringLiteral("for the chart")).boxes.size(), size_t(1));
            // Must follow the append at once, while the newest id is still that of the set whose
            // SI text was just read.
            shown.insert(TestLog(logPath()).tally().value.newestId, si);
        }
        // Makes sure the sets really land on both edges of the good range checked below, -0.5 and
        // 0.5, where a difference in rounding would matter most.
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
        // Put into the same two-decimal form as the box, for example 0.50. Comparing whole maps
        // also fails on an entry too many, such as the seeded pH of 74, or one missing.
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
        // This refusal is the pattern for the edit dialog's. It comes before seedLog because the
        // refused append leaves no log file behind, so the log then holds the seeded entry alone.
        const ModalScript appended = pressAppend(QStringLiteral("never stored"));
        QCOMPARE(appended.boxes.size(), size_t(1));

        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        // The whole file is compared as well as the entries, which can reveal a write that leaves
        // the visible values as they were.
        const QByteArray before = bytesOf(logPath());
        const QList<LogEntry> entriesBefore = TestLog(logPath()).entries().value;
        frmLog *window = viewLog();
        EntryDialog *dialog = doubleClickCell(window, 0, int(tw::LogColumn::Temp));
        QVERIFY(dialog);
        typeInto(dialog, typed);
        // The comment is valid, only a reading is not. Changing both shows that a refusal holds
        // back the whole entry and does not save the part that would pass.
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtComment"))->setPlainText(QStringLiteral("not kept"));
        bool stillOpen = false;
        ModalScript script;
        runWithModals([&] {
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            // The state is noted between OK and Cancel, since Cancel closes the dialog and would
            // hide whether OK had left it open.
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
        // The first column, the time, is cut off; what remains is in the list's order, with CH 350
        // before TA 110.
        QCOMPARE(rowsOf(window).value(0).mid(1), (QStringList{"7.5", "80", "350", "110", "fixture"}));
    }

    void cancellingTheCommentAppendsNothing()
    {
        typeReadings({"7.5", "80", "110", "350"});
        const ModalScript script = pressAppend(QStringLiteral("typed, then cancelled"), false);
        // The dialog having been shown proves that the readings passed the check, so it is the
        // Cancel, not a refusal, that keeps the count at 0.
        QCOMPARE(script.commentDialogs.size(), size_t(1));
        QVERIFY(script.boxes.empty());
        QCOMPARE(TestLog(logPath()).count().value, 0);
    }

    void entriesOutliveTheProgram()
    {
        typeReadings({"7.4", "81", "100", "320"});
        pressAppend(QStringLiteral("Before the restart\nline two — ü"));
        typeReadings({"7.6", "82", "105", "330"});
        pressAppend(QString());
        // The window goes before the second process starts, so that the rows can only come from
        // what had been written to disk.
        m_f->window.reset();   // this program is done with it

        // A new process, the program's own window.
        QProcess restarted;
        // Starts this same test executable again; with this argument it has to print the log
        // window's rows as a JSON array of arrays and exit with 0.
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-log-window")});
        QVERIFY(restarted.waitForFinished(30000));
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        const QJsonArray rows = QJsonDocument::fromJson(restarted.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 2);
        // Drops the first cell, the time, because these entries were stamped with the moment the
        // test ran and cannot be written down in advance.
        auto cells = [&](int r) {
            QStringList out;
            for (const QJsonValue &v : rows[r].toArray())
                out << v.toString();
            return out.mid(1);
        };
        QCOMPARE(cells(0), (QStringList{"7.6", "82", "330", "105", ""}));
        QCOMPARE(cells(1), (QStringList{"7.4", "81", "320", "100", "Before the restart\nline two — ü"}));
    }

    // Root ignores permissions: the data folder is made a plain file instead.
    void unwritableFolderRefusesTheAppend()
    {
        // Only the parent folder is made. The last part of the path must stay free, because a
        // plain file takes that name next and so keeps the folder from being created, even for
        // root.
        QDir().mkpath(QFileInfo(m_dataDir).absolutePath());
        {
            // The inner block closes the file before the append is tried, so it is complete on
            // disk by then.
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
        // The message has to name the folder, so that the user can tell which place could not be
        // written to.
        QVERIFY2(script.boxes[0].text.contains(m_dataDir), qPrintable(script.boxes[0].text));
        // The program goes on: the window opens, empty.
        frmLog *window = viewLog();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->model()->rowCount(), 0);
    }
};

// The main function supplied here also has to answer --print-log-window, because
// entriesOutliveTheProgram runs this executable a second time with that argument.
TIDEWELL_LOG_WINDOW_TEST_MAIN(TestLogAppend)

#include "tst_logappend.moc"
