// The main window's frame, title page, menus, auxiliary-window rule and the
// shared message box.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"
#include "ui/shared/SingleInstance.h"
#include "ui/shared/Twips.h"
#include "ui/dialogs/frmInstructions.h"
#include "ui/main/frmMain.h"
#include "ui/dialogs/frmOptions.h"

#include "core/Module1.h"

#include <QAccessible>
#include <QAction>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

using namespace tw::ui;
using tw::test::answerBox;
using tw::test::visibleTopLevels;

// Pins the main window to fixed sizes, captions and behaviour, and the shared message box to its
// wording, buttons and modality. Controls are looked up by object name, so those names are part of
// what is checked. The tests on auxiliary windows trigger menu actions and then count the visible
// top-level windows, because what stays on screen is the rule itself. Calls that open a box go
// through answerBox or runWithModals, which answer the box and hand back a record of it. Tests
// that make a window of their own watch it through a QPointer, since closing it may delete it
// before the test has finished asking.
class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each test function and each data row, so no test meets a
    // window that another one resized or closed.
    void init()
    {
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
    }

    void frame()
    {
        QCOMPARE(m_f->window->objectName(), QStringLiteral("frmMain"));
        QCOMPARE(m_f->window->windowTitle(), QStringLiteral("Tidewell"));
        // The client area, without the menu bar, is 6420 x 6135 twips.
        QCOMPARE(m_f->window->centralWidget()->size(), twipsSize(6420, 6135));
        const Qt::WindowFlags flags = m_f->window->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!m_f->window->windowIcon().isNull());
        // value(0) yields an invalid size when the icon offers none, so a missing image fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(m_f->window->windowIcon().availableSizes().value(0), QSize(32, 32));

        // Resizing moves and sizes no control.
        QTabWidget *tabs = m_f->window->findChild<QTabWidget *>("SSTab1");
        const QRect before = tabs->geometry();
        m_f->window->resize(m_f->window->width() + 120, m_f->window->height() + 80);
        // The resize and any layout pass it sets off must be delivered first. Without this the
        // geometry would be compared before anything had a chance to move.
        QCoreApplication::processEvents();
        QCOMPARE(tabs->geometry(), before);
    }

    void tabContainer()
    {
        QTabWidget *tabs = m_f->window->findChild<QTabWidget *>("SSTab1");
        QVERIFY(tabs);
        QCOMPARE(tabs->geometry(), twipsRect(240, 240, 6015, 5655));
        const QStringList captions{"Capacity", "Chemistry", "Resurfacing", "Stabilizer", " "};
        QCOMPARE(tabs->count(), captions.size());
        // The count was compared just above, and a failed QCOMPARE leaves the function, so
        // captions[i] stays in range.
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            QVERIFY(tabs->tabIcon(i).isNull());
        }
        // The window opens on the fifth tab, the one with the blank caption. titlePage relies on
        // this when it takes the current page as the title page.
        QCOMPARE(tabs->currentIndex(), 4);

        // One row of five equal tabs, about 295 twips high.
        QTabBar *bar = tabs->tabBar();
        QCOMPARE(bar->tabRect(0).height(), twips(295));
        for (int i = 1; i < bar->count(); ++i)
            QCOMPARE(bar->tabRect(i).top(), bar->tabRect(0).top());
        QVERIFY(bar->tabRect(4).right() < tabs->width());
        // Equal whole-pixel tabs can leave fewer than five pixels over. With a width of 401, each
        // tab is 80 wide and the last ends at pixel 399, inside the range 396 to 400.
        QVERIFY(bar->tabRect(4).right() >= tabs->width() - bar->count());
    }

    // Each caption fits, whole, inside its own tab (the longest,
    // "Resurfacing", lost its "g"), and the tabs keep their width.
    void tabCaptionsShowWhole()
    {
        QTabWidget *tabs = m_f->window->findChild<QTabWidget *>("SSTab1");
        QTabBar *bar = tabs->tabBar();
        const QFontMetrics metrics(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            QStyleOptionTab option;
            option.initFrom(bar);
            // initFrom fills in the rectangle of the whole bar, so the tab's own rectangle has to
            // be set after it.
            option.rect = bar->tabRect(i);
            option.text = bar->tabText(i);
            const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
            // boundingRect may return a rectangle larger than the one it is given. A caption that
            // is too wide therefore sticks out of textRect and fails the next check.
            const QRect needed = metrics.boundingRect(textRect, Qt::AlignCenter, option.text);
            QVERIFY2(textRect.contains(needed), qPrintable(option.text));
            QVERIFY2(option.rect.contains(textRect), qPrintable(option.text));
            // This is an integer division, so the remainder pixels belong to no tab: 401 / 5 gives
            // 80.
            QCOMPARE(option.rect.width(), tabs->width() / bar->count());
        }
    }

    // A box whose caption names no unit says it to a screen reader.
    void unitsAreSpoken_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("unit");
        QTest::newRow("Temp") << "txtTemp" << "°F";
        QTest::newRow("Total Alkalinity") << "txtTotAlk" << "ppm";
        QTest::newRow("Calcium hardness") << "txtCalHd" << "ppm";
        QTest::newRow("Chlorine") << "txtCl" << "ppm";
        QTest::newRow("Current Stabilizer Level") << "txtStb" << "ppm";
        QTest::newRow("Shallow depth") << "txtShallow(1)" << "feet";
        QTest::newRow("Deep end depth") << "txtDeep(0)" << "feet";
    }
    // The unit is expected as the accessible description, apart from the name, which must also be
    // there. The number in brackets in a box such as txtShallow(1) is part of its object name.
    void unitsAreSpoken()
    {
        QFETCH(QString, box);
        QFETCH(QString, unit);
        QCOMPARE(m_f->spoken(box, QAccessible::Description), unit);
        QVERIFY(!m_f->spoken(box, QAccessible::Name).isEmpty());
    }

    void titlePage()
    {
        QTabWidget *tabs = m_f->window->findChild<QTabWidget *>("SSTab1");
        // The page is reached as the current one, so this also fails if the window starts on
        // another tab.
        QWidget *page = tabs->currentWidget();
        auto *title = page->findChild<QLabel *>("Label41");
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Tidewell"));
        QVERIFY(title->alignment() & Qt::AlignHCenter);
        QCOMPARE(title->font().pointSizeF(), 15.75);
        QVERIFY(!title->font().bold());
        QCOMPARE(title->mapTo(tabs, QPoint(0, 0)), twipsPoint(803, 840));
        QCOMPARE(title->size(), twipsSize(4815, 375));

        auto *picture = page->findChild<QLabel *>("Image1");
        QVERIFY(picture && picture->isVisible());
        QCOMPARE(picture->pixmap().size(), QSize(127, 79));
        // The picture is drawn at its own size. At 15 twips to the pixel, 1905 x 1185 twips is 127
        // x 79 pixels, so the label fits the pixmap exactly and scaling would only hide a wrong
        // size.
        QVERIFY(!picture->hasScaledContents());
        QCOMPARE(picture->mapTo(tabs, QPoint(0, 0)), twipsPoint(2265, 2280));
        QCOMPARE(picture->size(), twipsSize(1905, 1185));
    }

    void calculatorTabsStartEmpty()
    {
        QTabWidget *tabs = m_f->window->findChild<QTabWidget *>("SSTab1");
        int boxes = 0;
        // Only the four calculator tabs are searched; the fifth is the title page.
        for (int i = 0; i < 4; ++i) {
            for (QLineEdit *box : tabs->widget(i)->findChildren<QLineEdit *>()) {
                QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
                ++boxes;
            }
        }
        // Without this count the test would pass on pages where the search found no boxes at all.
        QVERIFY(boxes > 0);
    }

    void menus()
    {
        const QList<QPair<QString, QStringList>> expected{
            {"File", {"mnuFileExit:Exit"}},
            {"View",
             {"mnuViewOptions:Options", "mnuInstructions:Instructions", "mnuViewLog:View Log",
              "mnuClearLog:Clear Log"}},
            {"Help", {"mnuVerChk:Version check", "mnuAbout:About"}},
        };
        const QList<QAction *> top = m_f->window->menuBar()->actions();
        // The sizes must agree before the loop indexes expected and menuNames by position.
        QCOMPARE(top.size(), expected.size());
        const QStringList menuNames{"mnuFile", "mnuView", "mnuHelp"};
        for (int m = 0; m < top.size(); ++m) {
            QCOMPARE(top[m]->text(), expected[m].first);
            QMenu *menu = top[m]->menu();
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), menuNames[m]);
            QStringList seen;
            for (QAction *a : menu->actions()) {
                QVERIFY(!a->isSeparator());
                QVERIFY(a->isEnabled());
                // Entries carry neither shortcut keys nor mnemonics, so a new entry with an
                // ampersand in its caption fails here.
                QVERIFY(a->shortcut().isEmpty());
                QVERIFY(!a->text().contains(QLatin1Char('&')));
                // Name and caption are joined into one string, so a single list comparison checks
                // both along with the order of the entries.
                seen << a->objectName() + QLatin1Char(':') + a->text();
            }
            QCOMPARE(seen, expected[m].second);
        }
    }

    // Every box and button on the tabs is named for a screen reader.
    void accessibleNames()
    {
        // findChildren searches all levels, so boxes on tabs that are not showing are checked too.
        for (QWidget *w : m_f->window->findChildren<QWidget *>()) {
            if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QPushButton *>(w))
                continue;
            if (w->objectName() == QLatin1String("txtpH(0)"))
                continue; // never shown, read by nothing
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }

    void singleInstanceRule()
    {
        int created = 0;
        // The factory counts its calls. It must run on the first show and again after a close, but
        // not while the window is still open.
        SingleInstance<QWidget> aux([&created] {
            ++created;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("standIn"));
            return w;
        });
        QVERIFY(!aux.isOpen());
        QWidget *first = aux.show();
        QVERIFY(first->isVisible());
        QVERIFY(!first->parentWidget()); // no owner window
        QCOMPARE(aux.show(), first);
        QCOMPARE(created, 1);

        // The QPointer clears itself when the window is deleted, which lets the test tell closed
        // from deleted. The plain pointer would dangle.
        QPointer<QWidget> gone = first;
        first->close();
        QVERIFY(!aux.isOpen());
        // Reopened before the closed one is deleted: still a fresh window.
        QWidget *second = aux.show();
        QCOMPARE(created, 2);
        QVERIFY(second != gone.data());
        // deleteLater only posts an event, and no event loop is running here, so the deletion has
        // to be delivered by hand before gone can be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Exit takes the Options window down along with the main one. The fixture still owns the main
    // window object, so it can be asked about its visibility after closing.
    void exitClosesOptionsThenMain()
    {
        m_f->window->findChild<QAction *>("mnuViewOptions")->trigger();
        QVERIFY(m_f->window->options().isOpen());
        m_f->window->findChild<QAction *>("mnuFileExit")->trigger();
        QVERIFY(!m_f->window->isVisible());
        QVERIFY(!m_f->window->options().isOpen());
        QVERIFY(visibleTopLevels().isEmpty()); // the program ends
    }

    // Unlike Options, the Instructions window outlives Exit and remains the only visible window
    // until it is closed itself.
    void exitLeavesInstructionsOpen()
    {
        m_f->window->findChild<QAction *>("mnuInstructions")->trigger();
        m_f->window->findChild<QAction *>("mnuFileExit")->trigger();
        QVERIFY(!m_f->window->isVisible());
        QVERIFY(m_f->window->instructions().isOpen());
        QCOMPARE(visibleTopLevels().size(), 1);
        m_f->window->instructions().window()->close();
        QVERIFY(visibleTopLevels().isEmpty());
    }

    // Closing the main window directly is a different path from File, Exit: here Options must stay
    // open.
    void closeBoxLeavesOptionsOpen()
    {
        m_f->window->findChild<QAction *>("mnuViewOptions")->trigger();
        m_f->window->close();
        QVERIFY(m_f->window->options().isOpen());
    }

    void missingFieldsBox()
    {
        // The call goes in as a callable because it may not return until its box is answered. The
        // result is empty if no box appeared, so it is tested before its fields are read.
        auto box = answerBox([] { ReportMissingFields(); });
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Error!"));
        QCOMPARE(box->text,
                 QStringLiteral("Please ensure you fill in all fields before clicking on 'Calculate'."));
        QCOMPARE(box->icon, QMessageBox::NoIcon);
        QCOMPARE(box->buttons, QStringList{"OK"});
        QVERIFY(box->applicationModal);
    }

    // A call with the text alone gets the program name as title, no icon and a single OK button;
    // the later calls override these one by one.
    void messageBoxDefaults()
    {
        auto plain = answerBox([] { showMessage(QStringLiteral("Hello")); });
        QVERIFY(plain);
        QCOMPARE(plain->title, QStringLiteral("Tidewell"));
        QCOMPARE(plain->icon, QMessageBox::NoIcon);
        QCOMPARE(plain->buttons, QStringList{"OK"});

        auto error = answerBox([] {
            showMessage(QStringLiteral("Bad"), QStringLiteral("Oops"), tw::Message::Icon::Error);
        });
        QVERIFY(error);
        QCOMPARE(error->title, QStringLiteral("Oops"));
        QCOMPARE(error->icon, QMessageBox::Critical);

        // A QVERIFY that fails inside the lambda marks the test as failed but returns only from
        // the lambda, so the checks below still run.
        auto no = answerBox([] { QVERIFY(!askYesNo("Sure?", "Question")); }, QMessageBox::No);
        QVERIFY(no);
        // The extra parentheses are needed: the comma inside the braces would otherwise split the
        // macro's arguments.
        QCOMPARE(no->buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(no->defaultButton, QMessageBox::No);
        auto yes = answerBox([] { QVERIFY(askYesNo("Sure?", "Question")); }, QMessageBox::Yes);
        QVERIFY(yes);
    }

    // A window closed, and so deleted, while its box runs: the box goes with
    // it, once, and its caller hears that the window is gone, so a second box
    // in a row is never shown on the freed window.
    void aWindowClosedUnderItsBoxStopsTheCaller()
    {
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QPointer<QWidget> alive(window);
        tw::LogStatus status;
        // Both texts are set so that reportLogStatus has two boxes to show in a row. The window
        // goes away under the first, and the second must never come up.
        status.notice = QStringLiteral("The damaged log was kept under a new name.");
        status.error = QStringLiteral("The new log could not be made.");
        tw::test::ModalScript script;
        // The hook closes the window instead of letting the script press a button, and reports
        // this by returning false.
        script.onBox = [&](QMessageBox *) {
            window->close();
            return false;
        };
        // Starts as true so that the check below can pass only if reportLogStatus really returned
        // false.
        bool done = true;
        tw::test::runWithModals([&] { done = reportLogStatus(status, window); }, script);
        QVERIFY(!alive);
        QVERIFY(!done);
        // One box, carrying the notice, shows that the notice comes first and that the error was
        // dropped.
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].text, status.notice);
        QVERIFY(visibleTopLevels().contains(m_f->window.get()));
        QCOMPARE(visibleTopLevels().size(), 1);
    }

    void questionWithoutANestedLoop_data()
    {
        QTest::addColumn<QString>("answer");   // Yes, No, or close the window
        QTest::addColumn<bool>("acted");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("window closed") << "close" << false;
    }
    // Uses the form of askYesNo that takes a callback, which must run once for Yes and not at all
    // for No or for a window closed under the question.
    void questionWithoutANestedLoop()
    {
        QFETCH(QString, answer);
        QFETCH(bool, acted);
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QPointer<QWidget> alive(window);
        int calls = 0;
        bool returnedFirst = false;
        tw::test::ModalScript script;
        script.press = answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No;
        script.onBox = [&](QMessageBox *) {
            if (answer != QLatin1String("close"))
                return true;
            window->close();
            return false;
        };
        tw::test::runWithModals([&] {
            askYesNo(QStringLiteral("Delete this entry?"), QStringLiteral("Delete entry"), window,
                     [&] { ++calls; });
            // Read straight after the call: if the script has not yet seen a box, askYesNo
            // returned without waiting for an answer.
            returnedFirst = script.boxes.empty();
        }, script);
        QVERIFY(returnedFirst);   // open() returned before the box was answered
        QCOMPARE(script.boxes.size(), size_t(1));
        QCOMPARE(script.boxes[0].buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(script.boxes[0].defaultButton, QMessageBox::No);
        QVERIFY(script.boxes[0].applicationModal);
        QCOMPARE(calls, acted ? 1 : 0);
        QCOMPARE(bool(alive), answer != QLatin1String("close"));
        // The window has no parent, so the test frees it after Yes or No. After a close the
        // QPointer is null and the delete does nothing, where the plain pointer would be freed
        // twice.
        delete alive.data();
    }

private:
    // Filled by init and torn down by cleanup; it is valid only while a test runs.
    std::unique_ptr<MainWindowFixture> m_f;
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
TIDEWELL_GUI_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
