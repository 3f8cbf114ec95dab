// The "Append to Log" box over the Chemistry tab, and the date-and-time
// field it shares with Edit entry, driven as people drive them: the box
// shows the readings it will store, with their units, and the index they
// give; a time typed over the field (as it gets the focus, after Ctrl+A,
// after a click) is stored exactly as typed or refused by name.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/EntryDialog.h"

#include "core/Chemistry.h"

#include "log/TestLog.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

using tw::LogEntry;
using tw::TestLog;
using tw::test::ModalScript;
using tw::test::runWithModals;

namespace {

struct Spoken {
    QString value;
    QString description;
};

// Every named box of a window as a screen reader reads it.
QMap<QString, Spoken> accessibilityTree(QWidget *window)
{
    QMap<QString, Spoken> found;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *face) {
        if (!face)
            return;
        const QString name = face->text(QAccessible::Name);
        if (face->role() == QAccessible::EditableText && !name.isEmpty() && !found.contains(name))
            found.insert(name, {face->text(QAccessible::Value), face->text(QAccessible::Description)});
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

QPushButton *dialogButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

// The widget a click at `pos` of `widget` lands on, and the point in it.
std::pair<QWidget *, QPoint> under(QWidget *widget, const QPoint &pos)
{
    QWidget *child = widget->childAt(pos);
    return child ? std::pair{child, child->mapFrom(widget, pos)} : std::pair{widget, pos};
}

// How the user comes to type over the time field.
enum class Way { Mnemonic, ShiftTab, CtrlA, ClickCtrlA, Click };

QWidget *timeField(QDialog *dialog)
{
    return dialog->findChild<QWidget *>(QStringLiteral("dtpTestedAt"));
}

// Brings the focus to the time field of `dialog` as `way` says and types
// `typed`; `next` is the field after it in the keyboard order.
void typeTime(QDialog *dialog, QWidget *next, Way way, const QString &typed)
{
    QWidget *field = timeField(dialog);
    QVERIFY(field);
    switch (way) {
    case Way::Mnemonic:
    case Way::CtrlA:
        QTest::keyClick(dialog, Qt::Key_D, Qt::AltModifier);
        break;
    case Way::ShiftTab:
        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case Way::ClickCtrlA:
    case Way::Click: {
        // In the text, clear of any button at the end.
        const auto [target, at] = under(field, QPoint(field->width() / 3, field->height() / 2));
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        break;
    }
    }
    QTRY_VERIFY(field->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == field);
    if (way == Way::CtrlA || way == Way::ClickCtrlA)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), typed);
}

const char *wayName(Way way)
{
    switch (way) {
    case Way::Mnemonic:
        return "Alt+D";
    case Way::ShiftTab:
        return "Shift+Tab";
    case Way::CtrlA:
        return "Ctrl+A";
    case Way::ClickCtrlA:
        return "click, Ctrl+A";
    case Way::Click:
        break;
    }
    return "click";
}

} // namespace

class TestAppendBox : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_f;

    QString logPath() const { return TestLog::defaultPath(); }
    void typeReadings(const QStringList &tabOrder)
    {
        m_f->showTab(1);
        const char *names[] = {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd"};
        for (int i = 0; i < 4; ++i)
            m_f->type(QString::fromLatin1(names[i]), tabOrder[i]);
    }
    // Presses "Append to Log" and lets `drive` work the box, from the box's
    // own event loop (where the boxes it opens are answered).
    ModalScript pressAppend(const std::function<void(QDialog *, QPlainTextEdit *)> &drive)
    {
        ModalScript script;
        script.onComment = [&drive](QDialog *dialog, QPlainTextEdit *comment) {
            QTimer::singleShot(0, dialog, [&drive, dialog, comment] { drive(dialog, comment); });
        };
        auto *button = m_f->button(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        return script;
    }

    // Edit entry on an entry of 2026-01-02; what it saves goes to `saved`.
    tw::ui::EntryDialog *openEntryDialog(std::optional<QDateTime> &saved)
    {
        const LogEntry entry{7, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC), {"7.5", "80", "350", "110"},
                             QStringLiteral("as it was"), true};
        auto *dialog = new tw::ui::EntryDialog(
            entry, [&saved](const LogEntry &changed, QWidget *) { saved = changed.testedAt; return true; },
            m_f->window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Driven here, not by the loop that answers comment boxes.
        dialog->setProperty("tw_answered", true);
        dialog->show();
        return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
    }

private slots:
    void init() { tw::test::openMainWindowWithoutData(m_f); }
    void cleanup() { tw::test::closeMainWindowAndData(m_f); }

    // The box shows the four readings as they will be stored (trimmed), in
    // the tab's order and captions, with their units, and the index
    // "Calculate SI" shows for them; a screen reader hears each with its
    // unit, as on the tab.
    void theBoxShowsWhatItWillStore_data()
    {
        QTest::addColumn<QStringList>("typed");   // pH, Temp, TA, CH, as on the tab
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("si");
        QTest::newRow("ok") << QStringList{"7.5", "80", "110", "350"} << QStringList{"7.5", "80", "110", "350"}
                            << "0.50";
        QTest::newRow("too low") << QStringList{"7.0", "60", "60", "150"} << QStringList{"7.0", "60", "60", "150"}
                                 << "-1.00";
        QTest::newRow("too high, a typo of 500 for 50") << QStringList{"8.0", "90", "150", "500"}
                                                        << QStringList{"8.0", "90", "150", "500"} << "1.50";
        QTest::newRow("blanks and a thousands comma") << QStringList{" 7.196 ", "30", "110 ", "1,300"}
                                                      << QStringList{"7.196", "30", "110", "1,300"}
                                                      << QString::fromStdString(
                                                             *tw::siFigure({.ph = "7.196", .temp = "30", .calcium = "1,300", .alkalinity = "110"}));
    }
    void theBoxShowsWhatItWillStore()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, si);
        typeReadings(typed);
        QMap<QString, Spoken> tree;
        QMap<QString, QString> tips;
        QStringList unitsShown;
        const ModalScript script = pressAppend([&](QDialog *dialog, QPlainTextEdit *) {
            tree = accessibilityTree(dialog);
            for (const QLineEdit *box : dialog->findChildren<QLineEdit *>())
                tips.insert(box->accessibleName(), box->toolTip());
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisible())
                    unitsShown << label->text();
            dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(script.commentDialogs.size(), size_t(1));
        // Name, unit, and the tab's box it mirrors: spoken and hinted alike.
        const std::tuple<const char *, const char *, const char *> fields[] = {
            {"pH", "", "txtpH(2)"}, {"Temp", "°F", "txtTemp"}, {"Total Alkalinity", "ppm", "txtTotAlk"},
            {"Calcium hardness", "ppm", "txtCalHd"}};
        for (int i = 0; i < 4; ++i) {
            const auto &[spokenName, unit, tabBox] = fields[i];
            const QString name = QString::fromLatin1(spokenName);
            QVERIFY2(tree.contains(name), qPrintable(QStringList(tree.keys()).join(", ")));
            QCOMPARE(tree[name].value, shown[i]);
            QVERIFY2(tree[name].description.contains(QString::fromUtf8(unit)),
                     qPrintable(name + ": " + tree[name].description));
            QCOMPARE(tree[name].description, m_f->spoken(QString::fromLatin1(tabBox), QAccessible::Description));
            QCOMPARE(tips.value(name), m_f->box(QString::fromLatin1(tabBox))->toolTip());
        }
        QVERIFY(tree.contains(QStringLiteral("SI")));
        QCOMPARE(tree[QStringLiteral("SI")].value, si);
        // The units are on screen, not only spoken.
        QVERIFY2(unitsShown.contains(QStringLiteral("°F")) && unitsShown.contains(QStringLiteral("ppm")),
                 qPrintable(unitsShown.join(" | ")));
        QVERIFY(!QFileInfo::exists(logPath()) || TestLog(logPath()).entries().value.isEmpty());
    }

    // What the box showed is what the log holds, the time typed included.
    void whatTheBoxShowsIsStored()
    {
        typeReadings({" 7.4", "82", "100", "300"});
        QString shownPh;
        const ModalScript script = pressAppend([&](QDialog *dialog, QPlainTextEdit *comment) {
            shownPh = accessibilityTree(dialog).value(QStringLiteral("pH")).value;
            typeTime(dialog, comment, Way::Mnemonic, QStringLiteral("2024-06-01 09:15"));
            comment->setFocus();
            QTest::keyClicks(comment, QStringLiteral("after rain"));
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(shownPh, QStringLiteral("7.4"));
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, QStringLiteral("The test of 2024-06-01 09:15 was added to the log."));
        const QList<LogEntry> stored = TestLog(logPath()).entries().value;
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].testedAt, QDateTime(QDate(2024, 6, 1), QTime(9, 15)).toUTC());
        QCOMPARE(stored[0].readings.ph, QStringLiteral("7.4"));
        QCOMPARE(stored[0].comment, QStringLiteral("after rain"));
    }

    // Typed over the field however the focus came to it, a time in the
    // field's form is taken exactly; anything else is refused, saying what
    // was typed, and the dialog stays open. The same in Edit entry.
    void aTimeTypedIsTakenExactlyOrRefused_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("taken");     // local; invalid: refused
        QTest::addColumn<QString>("refusal");     // part of the refusal's text
        const QDateTime june(QDate(2024, 6, 1), QTime(9, 15));
        const QString unreadable = QStringLiteral("cannot be read");
        for (bool editing : {false, true}) {
            const char *dialog = editing ? "edit" : "append";
            for (Way way : {Way::Mnemonic, Way::ShiftTab, Way::CtrlA, Way::ClickCtrlA}) {
                QTest::addRow("%s, %s, as shown", dialog, wayName(way))
                    << editing << int(way) << "2024-06-01 09:15" << june << QString();
                QTest::addRow("%s, %s, digits only", dialog, wayName(way))
                    << editing << int(way) << "202406010915" << june << QString();
            }
            QTest::addRow("%s, a click in the text, then typing", dialog)
                << editing << int(Way::Click) << "2024-06-01 09:15" << QDateTime() << unreadable;
            QTest::addRow("%s, single digits", dialog)
                << editing << int(Way::CtrlA) << "2024-6-1 9:15" << june << QString();
            QTest::addRow("%s, month 13", dialog)
                << editing << int(Way::CtrlA) << "2024-13-01 09:15" << QDateTime() << unreadable;
            QTest::addRow("%s, 30 February", dialog)
                << editing << int(Way::CtrlA) << "2024-02-30 10:00" << QDateTime() << unreadable;
            QTest::addRow("%s, a date without a time", dialog)
                << editing << int(Way::CtrlA) << "2024-06-01" << QDateTime() << unreadable;
            QTest::addRow("%s, words", dialog)
                << editing << int(Way::CtrlA) << "yesterday" << QDateTime() << unreadable;
            // Europe/Berlin put its clocks from 02:00 to 03:00 that night.
            QTest::addRow("%s, a time the clocks skipped", dialog)
                << editing << int(Way::CtrlA) << "2024-03-31 02:30" << QDateTime()
                << "the clocks were put forward";
        }
    }
    void aTimeTypedIsTakenExactlyOrRefused()
    {
        QFETCH(bool, editing);
        QFETCH(int, way);
        QFETCH(QString, typed);
        QFETCH(QDateTime, taken);
        QFETCH(QString, refusal);
        QVERIFY2(QDateTime(QDate(2024, 3, 31), QTime(12, 0)).offsetFromUtc() == 7200, "the suite runs in Berlin");
        std::optional<QDateTime> stored;
        bool stayedOpen = false;
        QString shownAtFirst;
        const auto type = [&](QDialog *dialog, QWidget *next) {
            shownAtFirst = timeField(dialog)->property("text").toString();
            typeTime(dialog, next, Way(way), typed);
        };
        const auto pressOk = [&](QDialog *dialog) {
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        };
        ModalScript script;
        if (editing) {
            tw::ui::EntryDialog *dialog = openEntryDialog(stored);
            QVERIFY(dialog);
            type(dialog, dialog->findChild<QWidget *>(QStringLiteral("txtpH")));
            runWithModals([&] { pressOk(dialog); }, script);
        } else {
            typeReadings({"7.5", "80", "110", "350"});
            script = pressAppend([&](QDialog *dialog, QPlainTextEdit *comment) {
                type(dialog, comment);
                pressOk(dialog);
            });
            const auto entries = TestLog(logPath()).entries();
            if (!entries.value.isEmpty())
                stored = entries.value.first().testedAt;
        }
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(shownAtFirst).hasMatch(),
                 qPrintable(shownAtFirst));
        if (taken.isValid()) {
            QVERIFY2(stored, "nothing was stored");
            QCOMPARE(stored->toLocalTime(), taken);
            QVERIFY(!stayedOpen);
            return;
        }
        QVERIFY2(!stored, qPrintable(stored ? stored->toLocalTime().toString(Qt::ISODate) : QString()));
        QVERIFY(stayedOpen);
        QVERIFY(!script.boxes.empty());
        const tw::test::SeenBox &box = script.boxes.front();
        QCOMPARE(box.title, editing ? QStringLiteral("Edit entry") : QStringLiteral("Append to Log"));
        QVERIFY2(box.text.contains(refusal), qPrintable(box.text));
        if (Way(way) != Way::Click)
            QVERIFY2(box.text.contains(typed), qPrintable(box.text));
    }

    // Tab leaves the field in one step, Shift+Tab comes back in one; Alt+Down
    // opens a calendar whose day, chosen with the keys, replaces the date and
    // keeps the time.
    void tabLeavesAndACalendarIsOneKeyAway_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("append") << false;
        QTest::newRow("edit") << true;
    }
    void tabLeavesAndACalendarIsOneKeyAway()
    {
        QFETCH(bool, editing);
        std::optional<QDateTime> stored;
        QStringList walked;
        bool calendarShown = false;
        const auto drive = [&](QDialog *dialog) {
            QWidget *field = timeField(dialog);
            QTest::keyClick(dialog, Qt::Key_D, Qt::AltModifier);
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2024-06-01 09:15"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
            auto *calendar = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget())
                ? qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget())
                : (QApplication::activePopupWidget()
                       ? QApplication::activePopupWidget()->findChild<QCalendarWidget *>()
                       : nullptr);
            calendarShown = calendar && calendar->isVisible();
            if (calendarShown) {
                QCOMPARE(calendar->selectedDate(), QDate(2024, 6, 1));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTRY_VERIFY(!QApplication::activePopupWidget());
            }
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
            if (dialog->isVisible())
                dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        };
        QString after;
        if (editing) {
            tw::ui::EntryDialog *dialog = openEntryDialog(stored);
            QVERIFY(dialog);
            ModalScript none;
            runWithModals([&] { drive(dialog); }, none);
            QVERIFY(none.boxes.empty());
            after = QStringLiteral("txtpH");
        } else {
            typeReadings({"7.5", "80", "110", "350"});
            pressAppend([&](QDialog *dialog, QPlainTextEdit *) { drive(dialog); });
            const auto entries = TestLog(logPath()).entries();
            if (!entries.value.isEmpty())
                stored = entries.value.first().testedAt;
            after = QStringLiteral("txtComment");
        }
        QCOMPARE(walked, (QStringList{after, QStringLiteral("dtpTestedAt")}));
        QVERIFY(calendarShown);
        QVERIFY(stored);
        QCOMPARE(stored->toLocalTime(), QDateTime(QDate(2024, 6, 2), QTime(9, 15)));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestAppendBox)

#include "tst_appendbox.moc"
