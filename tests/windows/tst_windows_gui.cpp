// The Options, Instructions and About windows and the version check, driven
// through the menus of a real main window.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/shared/AppStyle.h"
#include "ui/shared/Twips.h"
#include "ui/dialogs/frmInstructions.h"
#include "ui/main/frmMain.h"

#include "core/Module1.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QFontMetricsF>

using namespace tw::ui;
using tw::test::answerBox;
using tw::test::visibleTopLevels;

namespace {

// SHA-256 of resources/instructions.txt, taken once the file had been
// checked line by line: 47 lines, trailing blanks as they must be.
const QByteArray kInstructionsSha256 =
    "121c3ac588678012ebb5352b6bd2b7d7bf20db71dbb2887ec764cf23ff8f5b57";

const QString kOptionsPrompt =
    QStringLiteral("Please select what shape of pool you're using below:");

// Visible top-level windows with this objectName.
QWidgetList openWindows(const QString &name)
{
    // topLevelWidgets() also returns hidden windows. The visibility test keeps out one that was
    // closed but is not yet deleted.
    QWidgetList found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            found << w;
    return found;
}

// Gives null for no match and also for two or more, so a plain QVERIFY on the result checks that
// exactly one such window is open.
QWidget *openWindow(const QString &name)
{
    const QWidgetList found = openWindows(name);
    return found.size() == 1 ? found.first() : nullptr;
}

// Lets a closed window really go away. The tests run outside an event loop of their own, so
// processEvents() can leave objects passed to deleteLater() waiting; the second call delivers just
// those deletions. Without it the QPointer checks after a close could still find the window.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Caption, client area, frame buttons, icon and no owner.
void checkFrame(QWidget *window, const QString &caption, QSize client, bool minMax)
{
    // A failing QCOMPARE or QVERIFY returns from this helper only, not from the test that called
    // it. Callers therefore ask QTest::currentTestFailed() before they go on.
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(!window->parentWidget());
    // size() leaves out the window frame, so it is the client area that is compared.
    QCOMPARE(window->size(), client);
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minMax);
    QCOMPARE(bool(flags & Qt::WindowMaximizeButtonHint), minMax);
    QVERIFY(!window->windowIcon().isNull());
}

// The title, the pool picture at its natural size and a Close button that
// is never the default.
void checkTitlePictureClose(QWidget *window, QRect title, QRect picture, const char *closeName,
                            QRect close)
{
    // findChild() matches class as well as name, so a control of another type comes back null and
    // stops at the QVERIFY below.
    auto *label = window->findChild<QLabel *>(QStringLiteral("Label38"));
    auto *image = window->findChild<QLabel *>(QStringLiteral("Image1"));
    auto *button = window->findChild<QPushButton *>(QString::fromLatin1(closeName));
    QVERIFY(label && image && button);
    QCOMPARE(label->text(), QStringLiteral("Tidewell"));
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->font(), titleFont());
    QCOMPARE(label->geometry(), title);
    QCOMPARE(image->geometry(), picture);
    // Both callers pass a picture of 1905 by 1185 twips. At 15 twips to the pixel that is 127 by
    // 79, the size of the pixmap, so the label shows it without scaling or cropping.
    QCOMPARE(image->pixmap().size(), QSize(127, 79));
    QVERIFY(!image->hasScaledContents());
    QCOMPARE(button->geometry(), close);
    QCOMPARE(button->text(), QStringLiteral("Close"));
    QVERIFY(!button->isDefault() && !button->autoDefault());
}

} // namespace

// Each test drives the real menus and then looks at two things: the windows on screen and the
// record in m_f->module. Qt Test calls init() and cleanup() around every test function and every
// data row, so a row starts with a newly opened main window. Tests that close a window hold it in
// a QPointer, call settle() and then expect the pointer to be null.
class TestWindowsGui : public QObject {
    Q_OBJECT

private:
    // Filled by init() and handed to closeMainWindow() by cleanup(); the helpers and tests rely on
    // it being set in between.
    std::unique_ptr<MainWindowFixture> m_f;


    // View > Options; the dialog, once it is on screen.
    QWidget *openOptions()
    {
        // Activation arrives from the window system with a delay, and the keyboard focus with it.
        // The result of the wait is dropped on purpose: a test that needs the focus checks it
        // itself. Null comes back when there is not exactly one Options dialog.
        m_f->choose("mnuViewOptions");
        QWidget *dialog = openWindow(QStringLiteral("frmOptions"));
        if (dialog)
            (void)QTest::qWaitForWindowActive(dialog);
        return dialog;
    }

    // Capacity: 30 x 15, depths 3 and 8, "Calculate volume"; the result box.
    QString calculateVolume()
    {
        // A missing box is passed over here; the volume then differs from the expected one and the
        // caller's comparison fails.
        const auto setBox = [this](const char *name, const char *text) {
            if (auto *box = m_f->window->findChild<QLineEdit *>(QString::fromLatin1(name)))
                box->setText(QString::fromLatin1(text));
        };
        setBox("txtLen(0)", "30");
        setBox("txtWid(2)", "15");
        setBox("txtShallow(1)", "3");
        setBox("txtDeep(0)", "8");
        auto *calculate = m_f->window->findChild<QPushButton *>(QStringLiteral("Command1"));
        auto *result = m_f->window->findChild<QLineEdit *>(QStringLiteral("txtResult"));
        // The marker can equal no volume, so the caller's QCOMPARE fails and prints the reason
        // instead of the test running into a null pointer.
        if (!calculate || !result)
            return QStringLiteral("<no Capacity tab>");
        // click() runs the calculation before it returns, so the result can be read straight away.
        // The expected volumes share the product 2,700, which is 30 x 15 x 6 and not the plain
        // mean depth of 5.5: times 7.5 it gives 20,250, times 5.9 it gives 15,930.
        calculate->click();
        return result->text();
    }

    // An empty value reads as "" here. Tests that must know the value is really empty ask
    // PoolShape.isEmpty() as well.
    QString shape() const { return QString::fromStdString(m_f->module->record.PoolShape.toText()); }

private slots:
    void init()
    {
        // Runs before each data row too, so a shape stored by one row does not reach the next.
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
    }

    // ---- Options ----------------------------------------------------------

    void optionsWindow()
    {
        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        // The last argument says that Options has neither a minimize nor a maximize button.
        checkFrame(dialog, QStringLiteral("Options"), twipsSize(4515, 3150), false);
        if (QTest::currentTestFailed())
            return;

        auto *label = dialog->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmbSubmitPoolSize"));
        QVERIFY(label && combo && ok);
        QCOMPARE(label->text(), kOptionsPrompt);
        QVERIFY(label->wordWrap());
        QVERIFY(label->alignment() & Qt::AlignLeft);
        QCOMPARE(label->geometry(), twipsRect(1050, 600, 2415, 495));
        // The buddy ties the prompt to the combo, which is how assistive software can connect the
        // two.
        QCOMPARE(label->buddy(), combo);
        QCOMPARE(combo->geometry(), twipsRect(1590, 1388, 1335, 315));
        QCOMPARE(ok->geometry(), twipsRect(1590, 2040, 1335, 375));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        // A QPushButton inside a QDialog is auto-default unless told otherwise, and Enter in the
        // combo would then press OK.
        QVERIFY(!ok->isDefault() && !ok->autoDefault());
        QVERIFY(!combo->accessibleName().isEmpty());

        QVERIFY(combo->isEditable());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, QStringList({"Rectangle", "Round/Oval", "Kidney", "Lazy", "Other"}));
        // A combo normally selects its first item when it is filled. Left that way, pressing OK at
        // once would store "Rectangle" although nobody chose it.
        QCOMPARE(combo->currentText(), QString()); // no shape chosen yet

        // Focus on the combo, then Tab to OK.
        QCOMPARE(QApplication::focusWidget(), combo);
        // Sent to whichever widget has the focus, which the line above has just shown to be the
        // combo.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);

        // Resizing moves no control.
        dialog->resize(dialog->width() + 90, dialog->height() + 60);
        // Lets pending resize and layout events run first; a layout that moved OK would show only
        // after them.
        QCoreApplication::processEvents();
        QCOMPARE(ok->geometry(), twipsRect(1590, 2040, 1335, 375));
    }

    void shapeCountsFromNextVolume()
    {
        // No shape: factor 7.5.
        QCOMPARE(calculateVolume(), QStringLiteral("20,250"));

        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        // Chooses from the list, whereas typedShapeAccepted() goes through the keyboard.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Round/Oval")));
        // Taken before the click, because the plain pointer may dangle once OK has closed the
        // dialog.
        QPointer<QWidget> guard(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("cmbSubmitPoolSize"))->click();
        settle();
        QVERIFY(!guard); // closed and discarded
        QCOMPARE(m_f->module->record.PoolShape.kind(), tw::LooseValue::Kind::Text);
        QCOMPARE(shape(), QStringLiteral("Round/Oval"));

        // OK recomputed nothing ...
        QCOMPARE(m_f->window->findChild<QLineEdit *>(QStringLiteral("txtResult"))->text(),
                 QStringLiteral("20,250"));
        // The result box and the stored text are checked separately, since either could be
        // rewritten without the other.
        QCOMPARE(QString::fromStdString(m_f->module->record.VolumeText.toText()),
                 QStringLiteral("20,250"));
        // ... the next calculation uses the shape.
        QCOMPARE(calculateVolume(), QStringLiteral("15,930"));
        // The factor moves to 5.9 with the calculation, not with OK.
        QCOMPARE(m_f->module->record.ShapeFactor.toNumber(), std::optional<double>(5.9));
    }

    void typedShapeAccepted_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("volume");
        // Volumes tell the rows apart from "nothing happened": Round/Oval gives 15,930, while
        // Kidney and no shape both give 20,250. The last two rows therefore start from Round/Oval,
        // so a submission that was lost would still show 15,930.
        QTest::newRow("lower case, trailing blank") << "" << "round/oval " << "Round/Oval"
                                                    << "15,930";
        QTest::newRow("upper case, leading blank") << "Round/Oval" << " KIDNEY" << "Kidney"
                                                   << "20,250";
        QTest::newRow("emptied: no shape") << "Round/Oval" << "" << "" << "20,250";
    }
    void typedShapeAccepted()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QString, volume);
        // Stored before the dialog opens, because the dialog takes its starting text from the
        // record.
        if (!before.isEmpty())
            m_f->module->record.PoolShape = tw::LooseValue::text(before.toStdString());

        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        // The box opens with the shape in force, and without clearing it the typed text would be
        // added to that.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), typed);
        // An editable combo completes words as they are typed. This makes sure that the text about
        // to be submitted is exactly the row's, blanks included.
        QCOMPARE(combo->currentText(), typed);
        // A plain click is enough here because an accepted text brings up no box; typoRefused()
        // has to wrap its click.
        dialog->findChild<QPushButton *>(QStringLiteral("cmbSubmitPoolSize"))->click();
        settle();
        QVERIFY(openWindows(QStringLiteral("frmOptions")).isEmpty());
        QCOMPARE(shape(), after);
        // shape() alone would also accept a stored empty text; emptying the box must leave the
        // empty value.
        QCOMPARE(m_f->module->record.PoolShape.isEmpty(), after.isEmpty());
        QCOMPARE(calculateVolume(), volume);
    }

    void typoRefused()
    {
        m_f->module->record.PoolShape = tw::LooseValue::text("Kidney");
        // Calculated once before the refusal so that the record holds a factor of 7.5, which is
        // compared again after it.
        QCOMPARE(calculateVolume(), QStringLiteral("20,250"));

        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        QCOMPARE(combo->currentText(), QStringLiteral("Kidney")); // the shape in force
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Roud/Oval"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmbSubmitPoolSize"));
        // The refusal box holds up click() until it is answered, so the click has to run inside
        // answerBox(), which hands back what the box showed.
        const auto seen = answerBox([&] { ok->click(); });
        // Without a box the result is empty, and the comparisons below must not read it.
        QVERIFY(seen);
        QCOMPARE(seen->title, QStringLiteral("Pool shape"));
        QCOMPARE(seen->text,
                 QStringLiteral("That is not a pool shape this program knows. Please choose one "
                                "of these: Rectangle, Round/Oval, Kidney, Lazy, Other.\n\nLeave "
                                "the box empty if you would rather not name a shape."));
        QCOMPARE(seen->icon, QMessageBox::NoIcon);
        QCOMPARE(seen->buttons, QStringList{"OK"});
        QVERIFY(seen->applicationModal);

        // The dialog stays, with what was typed, and nothing else changed.
        QCoreApplication::processEvents();
        // Compares pointers: a dialog that was closed and opened anew would not pass.
        QCOMPARE(openWindow(QStringLiteral("frmOptions")), dialog);
        QCOMPARE(combo->currentText(), QStringLiteral("Roud/Oval"));
        QCOMPARE(shape(), QStringLiteral("Kidney"));
        QCOMPARE(m_f->module->record.ShapeFactor.toNumber(), std::optional<double>(7.5));
        // Calculates again with the kept shape, which shows that the refusal left the record fit
        // for use.
        QCOMPARE(calculateVolume(), QStringLiteral("20,250"));
    }

    // The refusal box runs its own event loop; Options closed (and so
    // deleted) meanwhile takes the box with it, once.
    void closingOptionsUnderItsRefusal()
    {
        // A QPointer from the start, since the dialog is destroyed while the click on its own
        // button is still running.
        QPointer<QWidget> dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Roud/Oval"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmbSubmitPoolSize"));
        tw::test::ModalScript script;
        // Runs while the box is up and closes the dialog beneath it. It returns false because the
        // box goes with the dialog; errorIconIsNamed() leaves its box standing and returns true.
        script.onBox = [&](QMessageBox *) {
            dialog->close();
            return false;
        };
        tw::test::runWithModals([&] { ok->click(); }, script);
        settle();
        // Exactly one box: tearing down the dialog must not bring up the refusal again.
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY(!dialog);
        // A box left without its dialog would show up here as a second visible window.
        QCOMPARE(visibleTopLevels(), QWidgetList{m_f->window.get()});
        QVERIFY(m_f->module->record.PoolShape.isEmpty());
    }

    // ---- Keyboard and screen readers -------------------------------------

    // The menu entry that opens each window, and its name and role as a
    // screen reader has them (a plain widget window used to be a "filler").
    void windowsAreWindows_data()
    {
        QTest::addColumn<QString>("menuEntry");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        // The role travels as an int, a type that a test data column can hold without further
        // registration; the check converts it back the same way.
        QTest::addColumn<int>("role");
        QTest::newRow("Options") << "mnuViewOptions" << "frmOptions" << "Options"
                                 << int(QAccessible::Dialog);
        QTest::newRow("Instructions") << "mnuInstructions" << "frmInstructions" << "Instructions"
                                      << int(QAccessible::Window);
        QTest::newRow("About") << "mnuAbout" << "frmAbout" << "About" << int(QAccessible::Dialog);
        QTest::newRow("Pool Test Log") << "mnuViewLog" << "frmLog" << "Pool Test Log"
                                       << int(QAccessible::Window);
    }
    void windowsAreWindows()
    {
        QFETCH(QString, menuEntry);
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(int, role);
        m_f->choose(menuEntry);
        QWidget *opened = openWindow(window);
        QVERIFY(opened);
        // Asks Qt's accessibility layer, the source screen readers are served from, so the result
        // does not depend on one running. Qt owns the interface, and it is not deleted here.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(opened);
        QVERIFY(spoken);
        QCOMPARE(int(spoken->role()), role);
        QCOMPARE(spoken->text(QAccessible::Name), title);
    }

    // Ctrl+W closes the windows with a Close button; Esc closes none.
    void closeShortcut_data()
    {
        QTest::addColumn<QString>("menuEntry");
        QTest::addColumn<QString>("window");
        // Options has no row because its only button is OK; enterAndEscapeDoNothing() covers Esc
        // there.
        QTest::newRow("Instructions") << "mnuInstructions" << "frmInstructions";
        QTest::newRow("About") << "mnuAbout" << "frmAbout";
        QTest::newRow("Pool Test Log") << "mnuViewLog" << "frmLog";
    }
    void closeShortcut()
    {
        QFETCH(QString, menuEntry);
        QFETCH(QString, window);
        m_f->choose(menuEntry);
        QPointer<QWidget> opened = openWindow(window);
        QVERIFY(opened);
        // focusWidget() belongs to the active window. Without the wait it could be null or still
        // lie in the main window.
        QVERIFY(QTest::qWaitForWindowActive(opened));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // A QDialog closes on Esc by default, so this holds only as long as the windows suppress
        // that.
        QVERIFY(opened->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        // Right after the shortcut the window may be hidden or already deleted, and either will
        // do. After settle() it must be deleted.
        QVERIFY(!opened || !opened->isVisible());
        settle();
        QVERIFY(!opened);
    }

    // Enter and Return press the push button that has the focus, as Space
    // does; no button is a default button, so in a text box Enter does
    // nothing.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("menuEntry");   // empty: the main window
        QTest::addColumn<QString>("control");
        // Return and the keypad's Enter are two different key codes, so the rows use both.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("Calculate volume, Return") << "" << "Command1" << int(Qt::Key_Return) << true;
        QTest::newRow("Calculate volume, keypad Enter") << "" << "Command1" << int(Qt::Key_Enter)
                                                        << true;
        QTest::newRow("Capacity text box") << "" << "txtShallow(1)" << int(Qt::Key_Return) << false;
        QTest::newRow("About's Close") << "mnuAbout" << "Command1" << int(Qt::Key_Return) << true;
        QTest::newRow("Instructions' Close") << "mnuInstructions" << "cmdClose"
                                             << int(Qt::Key_Return) << true;
        QTest::newRow("Options' OK") << "mnuViewOptions" << "cmbSubmitPoolSize"
                                     << int(Qt::Key_Return) << true;
        QTest::newRow("Options' text") << "mnuViewOptions" << "cmbPoolSize"
                                       << int(Qt::Key_Return) << false;
        QTest::newRow("log's Close") << "mnuViewLog" << "cmdClose" << int(Qt::Key_Enter) << true;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, menuEntry);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, pressed);
        QWidget *window = m_f->window.get();
        if (!menuEntry.isEmpty()) {
            m_f->choose(menuEntry);
            // Only a first guess, as activation may lag behind. The loop then takes the visible
            // top-level window that is not the main one, whatever its name.
            window = QApplication::activeWindow();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != m_f->window.get())
                    window = w;
        }
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *target = window->findChild<QWidget *>(control);
        QVERIFY(target);
        if (auto *button = qobject_cast<QPushButton *>(target))
            QVERIFY(!button->isDefault() && !button->autoDefault());
        // Sets the focus directly, with the reason a Tab press would give, so the test does not
        // depend on the tab order.
        target->setFocus(Qt::TabFocusReason);
        QWidget *focused = QApplication::focusWidget();
        // For a compound control such as the editable combo, the focus may lie in a child, so a
        // direct child of the target is accepted too.
        QVERIFY(focused == target || focused->parentWidget() == target);
        // Must outlive the connection made below, which counts into it by reference. Qt drops that
        // connection when the button is destroyed.
        int clicks = 0;
        if (auto *button = qobject_cast<QPushButton *>(target))
            connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
        // A pressed Calculate volume answers with a box; a pressed Close
        // closes its window.
        const QPointer<QWidget> guard(window);
        // Boxes are answered while the key is handled, as a modal box would otherwise hold up the
        // test. The list is empty when none appeared.
        const auto boxes = tw::test::answerBoxes([&] { QTest::keyClick(focused, Qt::Key(key)); });
        // Either sign counts as a press. For a text box clicks stays 0, so only a box could give
        // an unwanted press away.
        QCOMPARE(clicks > 0 || !boxes.empty(), pressed);
        if (control == QLatin1String("Command1") && menuEntry.isEmpty())
            QCOMPARE(boxes.size(), size_t(1));
        // In a text box the key must also leave the window open: Enter in Options' combo may not
        // submit and close the dialog.
        if (!pressed) {
            QVERIFY(boxes.empty());
            QVERIFY(guard && guard->isVisible());
        }
    }

    // The error icon of the Stabilizer tab's gates is named, not just drawn.
    void errorIconIsNamed()
    {
        // The tab is chosen first because its controls are used as a person would find them, on
        // the page in view.
        m_f->window->tabs()->setCurrentIndex(3);
        // Fills just these three boxes, which is enough to make cmdCalculate answer with one error
        // box.
        for (const auto &[name, text] : {std::pair{"txtpH(1)", "7.4"}, std::pair{"txtCl", "9"},
                                         std::pair{"txtStb", "30"}})
            m_f->window->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
        QString iconName;
        tw::test::ModalScript script;
        script.onBox = [&](QMessageBox *box) {
            // This is the object name Qt itself gives the icon label of a QMessageBox. Should the
            // label not be found, iconName stays empty and the last comparison fails.
            auto *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
            if (QAccessibleInterface *spoken = icon ? QAccessible::queryAccessibleInterface(icon) : nullptr)
                iconName = spoken->text(QAccessible::Name);
            // The name was read inside the callback because the label exists only as long as its
            // box does.
            return true;
        };
        tw::test::runWithModals(
            [&] { m_f->window->findChild<QPushButton *>(QStringLiteral("cmdCalculate"))->click(); }, script);
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(iconName, QStringLiteral("Error"));
    }

    void enterAndEscapeDoNothing()
    {
        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        // "Lazy" is an acceptable shape, so a submission by either key would store it without any
        // message. The empty PoolShape below therefore shows that neither key submitted.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Lazy"));
        // Keys go straight to the line edit, where typing puts them. A QDialog would by default
        // press its default button on Enter and close on Esc.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(openWindow(QStringLiteral("frmOptions")), dialog);
        QVERIFY(m_f->module->record.PoolShape.isEmpty());
        QCOMPARE(combo->count(), 5); // Enter added nothing to the list
    }

    void closeBoxDiscards()
    {
        m_f->module->record.PoolShape = tw::LooseValue::text("Lazy");
        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        // Changes only what the combo shows. The record is written by OK, which this test does not
        // press.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Rectangle")));
        QPointer<QWidget> old(dialog);
        // close() returns false if the window turns the request down, so this also rules out a
        // question or a veto.
        QVERIFY(dialog->close());
        settle();
        QVERIFY(!old);
        QCOMPARE(shape(), QStringLiteral("Lazy"));

        // Reopened: a fresh dialog showing the shape in force.
        QWidget *again = openOptions();
        QVERIFY(again);
        QCOMPARE(again->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"))->currentText(),
                 QStringLiteral("Lazy"));
    }

    void optionsTwiceOneDialog()
    {
        QWidget *first = openOptions();
        QVERIFY(first);
        auto *combo = first->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"));
        // Matches no shape and was not submitted, so this text can come only from this very
        // dialog. A replaced or refilled one would show an empty box.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("half typed"));
        m_f->choose("mnuViewOptions");
        QCOMPARE(openWindows(QStringLiteral("frmOptions")).size(), 1);
        QCOMPARE(openWindow(QStringLiteral("frmOptions")), first);
        QCOMPARE(combo->currentText(), QStringLiteral("half typed")); // the same dialog, untouched
    }

    void exitClosesOptionsAndMain()
    {
        m_f->module->record.PoolShape = tw::LooseValue::text("Other");
        QWidget *dialog = openOptions();
        QVERIFY(dialog);
        // Leaves "Other" with an unsubmitted "x" typed into it. Leaving the program must neither
        // store that text nor stop to complain about it.
        QTest::keyClicks(dialog->findChild<QComboBox *>(QStringLiteral("cmbPoolSize"))->lineEdit(),
                         QStringLiteral("x"));
        QPointer<QWidget> guard(dialog);
        m_f->choose("mnuFileExit");
        settle();
        QVERIFY(!guard);
        // The fixture still holds the main window, so it can be asked here; it is hidden by Exit
        // and not destroyed.
        QVERIFY(!m_f->window->isVisible());
        // No window left: the program ends.
        QVERIFY(visibleTopLevels().isEmpty());
        QCOMPARE(shape(), QStringLiteral("Other"));
    }

    void exitLeavesInstructionsOpen()
    {
        // The counterpart of exitClosesOptionsAndMain(): Exit takes Options along but leaves this
        // window standing.
        m_f->choose("mnuInstructions");
        m_f->choose("mnuFileExit");
        settle();
        QVERIFY(!m_f->window->isVisible());
        QVERIFY(openWindow(QStringLiteral("frmInstructions")));
    }

    // ---- Instructions -----------------------------------------------------

    void instructionsResource()
    {
        QFile file(QStringLiteral(":/tidewell/instructions.txt"));
        // Opened without QIODevice::Text, which would turn CR LF into LF on reading and spoil the
        // byte checks.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 2941);
        QVERIFY(bytes.endsWith("\r\n"));
        // 47 lines, each closed by CR LF: every LF has its CR and no CR stands alone.
        const QList<QByteArray> lines = bytes.split('\n');
        // 47 line ends split the text into 48 pieces, the last of them empty because nothing
        // follows the final LF.
        QCOMPARE(lines.size(), 48);
        QVERIFY(lines.last().isEmpty());
        for (qsizetype i = 0; i < 47; ++i) {
            QVERIFY2(lines[i].endsWith('\r'), lines[i].constData());
            // Each piece keeps the CR that stood before its LF. A count of one means that there is
            // no other CR inside the line.
            QCOMPARE(lines[i].count('\r'), 1);
        }
        // With 7-bit text only, decoding as Latin-1, as instructionsWindow() does, gives the same
        // characters as UTF-8 would.
        for (const char c : bytes)
            QVERIFY(static_cast<unsigned char>(c) < 0x80);
        // Comes last because a wrong hash says only that something differs; the checks above name
        // the kind of damage first.
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                 kInstructionsSha256);
    }

    void instructionsWindow()
    {
        m_f->choose("mnuInstructions");
        QWidget *window = openWindow(QStringLiteral("frmInstructions"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Unlike Options and About, this window must offer minimize and maximize.
        checkFrame(window, QStringLiteral("Instructions"), twipsSize(6570, 5250), true);
        checkTitlePictureClose(window, twipsRect(885, 360, 4815, 375),
                               twipsRect(2333, 3840, 1905, 1185), "cmdClose",
                               twipsRect(4920, 4200, 1215, 375));
        if (QTest::currentTestFailed())
            return;
        auto *box = window->findChild<QPlainTextEdit *>(QStringLiteral("txtInstructions"));
        auto *close = window->findChild<QPushButton *>(QStringLiteral("cmdClose"));
        QVERIFY(box);
        QCOMPARE(box->geometry(), twipsRect(758, 960, 5055, 2775));
        QCOMPARE(box->accessibleName(), QStringLiteral("Instructions"));

        // Editable, vertical bar only, words wrap at the box's width.
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(box->wordWrapMode(), QTextOption::WordWrap);
        QVERIFY(box->horizontalScrollBar()->maximum() == 0);

        // Each stored line is a line on screen; the final CR LF opens one
        // empty line after the last.
        QString expected = QString::fromLatin1(frmInstructions::instructionsText());
        // A text edit splits its text into blocks and returns them joined by a bare LF, so the
        // stored CR LF has to be reduced before comparing.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(box->toPlainText(), expected);
        QCOMPARE(box->document()->blockCount(), 48);
        QCOMPARE(box->document()->findBlockByNumber(43).text(),
                 QStringLiteral("information, please email us at hi@tw.example.  We also "));
        QCOMPARE(box->document()->lastBlock().text(), QString());
        QVERIFY(!box->toPlainText().contains(QLatin1Char('\r')));
        // The hand-broken lines each fit the box; only line 41, one long
        // paragraph, wraps.
        const qreal room =
            box->viewport()->width() - 2 * box->document()->documentMargin();
        const QFontMetricsF metrics(box->font());
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            // Outer blanks are left out, since blanks at the end of a line may run past the edge
            // without causing a wrap.
            const qreal width = metrics.horizontalAdvance(block.text().trimmed());
            const bool fits = block.blockNumber() == 40 ? width > room : width <= room;
            QVERIFY2(fits, qPrintable(QStringLiteral("line %1 is %2 px for %3 px of room")
                                          .arg(block.blockNumber() + 1)
                                          .arg(width)
                                          .arg(room)));
        }

        // Focus on the text, Tab moves on to Close.
        QCOMPARE(QApplication::focusWidget(), box);
        // By default a QPlainTextEdit inserts a tab character, so this holds only while the box
        // passes Tab on as a change of focus.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);

        QPointer<QWidget> guard(window);
        close->click();
        settle();
        QVERIFY(!guard);
    }

    void instructionsFreshEachOpening()
    {
        m_f->choose("mnuInstructions");
        QPointer<QWidget> first = openWindow(QStringLiteral("frmInstructions"));
        QVERIFY(first);
        auto *box = first->findChild<QPlainTextEdit *>(QStringLiteral("txtInstructions"));
        // The reference is what the first opening showed; whether that equals the resource is
        // checked in instructionsWindow().
        const QString original = box->toPlainText();
        box->selectAll();
        // Typing replaces the selection made above, so the whole text is gone and not merely added
        // to.
        QTest::keyClicks(box, QStringLiteral("scribbled over"));
        QCOMPARE(box->toPlainText(), QStringLiteral("scribbled over"));

        // Twice while open: the same window, still scribbled over.
        m_f->choose("mnuInstructions");
        QCOMPARE(openWindows(QStringLiteral("frmInstructions")).size(), 1);
        // data() gives the plain pointer, because QCOMPARE wants both sides to be of the same
        // type.
        QCOMPARE(openWindow(QStringLiteral("frmInstructions")), first.data());
        QCOMPARE(box->toPlainText(), QStringLiteral("scribbled over"));

        first->close(); // close box
        // The first window has to be gone before the menu is used again, as choosing the entry
        // while it is open brings back the same window.
        settle();
        QVERIFY(!first);
        m_f->choose("mnuInstructions");
        QWidget *second = openWindow(QStringLiteral("frmInstructions"));
        QVERIFY(second);
        // Edits end with the window that held them: the second one shows the full text again.
        QCOMPARE(second->findChild<QPlainTextEdit *>(QStringLiteral("txtInstructions"))
                     ->toPlainText(),
                 original);
    }

    // ---- About ------------------------------------------------------------

    void aboutWindow()
    {
        m_f->choose("mnuAbout");
        QWidget *window = openWindow(QStringLiteral("frmAbout"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        checkFrame(window, QStringLiteral("About"), twipsSize(6315, 5085), false);
        // About's Close shares the name Command1 with the main window's "Calculate volume", so it
        // must be looked up inside this window.
        checkTitlePictureClose(window, twipsRect(750, 390, 4815, 375),
                               twipsRect(2205, 3510, 1905, 1185), "Command1",
                               twipsRect(4800, 4200, 975, 495));
        if (QTest::currentTestFailed())
            return;
        auto *close = window->findChild<QPushButton *>(QStringLiteral("Command1"));

        // Close is the one control that takes the focus.
        QCOMPARE(QApplication::focusWidget(), close);
        // findChildren() goes down through all levels, so a nested control that took the focus
        // would be caught and named too.
        for (QWidget *child : window->findChildren<QWidget *>())
            if (child != close)
                QVERIFY2(child->focusPolicy() == Qt::NoFocus,
                         qPrintable(child->objectName()));

        QPointer<QWidget> guard(window);
        close->click();
        settle();
        QVERIFY(!guard);
    }

    void aboutTwiceOneWindowThenFresh()
    {
        m_f->choose("mnuAbout");
        QPointer<QWidget> first = openWindow(QStringLiteral("frmAbout"));
        QVERIFY(first);
        // Chosen again while About is open: the count and the pointer below must show the same
        // window, not a second one.
        m_f->choose("mnuAbout");
        QCOMPARE(openWindows(QStringLiteral("frmAbout")).size(), 1);
        QCOMPARE(openWindow(QStringLiteral("frmAbout")), first.data());

        first->close();
        // Waits for the deletion, so that the window found after the next choice has to be a new
        // one.
        settle();
        QVERIFY(!first);
        m_f->choose("mnuAbout");
        QVERIFY(openWindow(QStringLiteral("frmAbout")));
    }

    // ---- Version check ----------------------------------------------------

    void versionCheck()
    {
        QAction *entry = m_f->window->findChild<QAction *>(QStringLiteral("mnuVerChk"));
        QVERIFY(entry);
        // trigger() fires the entry without opening its menu. The call returns only once the modal
        // box has been answered, hence the wrapper.
        const auto seen = answerBox([&] { entry->trigger(); });
        QVERIFY(seen);
        QCOMPARE(seen->title, QStringLiteral("Version check"));
        // EXPECTED_VERSION must be a string literal, as the compiler joins it to its neighbours.
        // %1 takes qVersion(), the version of the Qt library loaded at run time, which may differ
        // from the one compiled against.
        QCOMPARE(seen->text,
                 QStringLiteral("Tidewell version " EXPECTED_VERSION "\nQt version %1\n\n"
                                "No online check for a newer version is made: this program "
                                "does not connect to the Internet.")
                     .arg(QString::fromLatin1(qVersion())));
        QCOMPARE(seen->icon, QMessageBox::NoIcon);
        QCOMPARE(seen->buttons, QStringList{"OK"});
        QVERIFY(seen->applicationModal);
    }
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included below,
// after the class definition.
TIDEWELL_GUI_TEST_MAIN(TestWindowsGui)
#include "tst_windows_gui.moc"
