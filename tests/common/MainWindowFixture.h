// A real main window over a fresh pool record, for every GUI suite, with
// the moves the suites make on it: choose a menu entry, type into a box,
// press a button and read the boxes it opened. It closes whatever the test
// left open, and verifyNoWindowLeft() then checks that nothing was left.
#pragma once

#include "common/ModalProbe.h"

#include "ui/shared/Twips.h"
#include "ui/main/frmMain.h"

#include "core/Message.h"
#include "core/Module1.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <vector>

// Whether a label shows its whole caption in its own rectangle.
inline bool captionFits(const QLabel *label)
{
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = QFontMetrics(label->font()).boundingRect(label->rect(), flags, label->text());
    return label->rect().contains(needed);
}

class MainWindowFixture {
public:
    MainWindowFixture()
        : module(std::make_unique<tw::Module1>()),
          window(std::make_unique<tw::ui::frmMain>(*module))
    {
        window->show();
    }
    // The auxiliary windows have no owner: each is closed (and so deleted)
    // here, then the main window goes.
    ~MainWindowFixture()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != window.get())
                w->close();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    bool exposed() { return QTest::qWaitForWindowExposed(window.get()); }

    // The volume the Capacity tab would have left, in its "0,000" form.
    void setVolume(const char *gallons)
    {
        module->record.VolumeText = tw::LooseValue::text(gallons);
    }

    QLineEdit *box(const QString &name) const
    {
        auto *b = window->findChild<QLineEdit *>(name);
        if (!b)
            qFatal("no text box %s", qPrintable(name));
        return b;
    }
    QAction *menuEntry(const QString &name) const
    {
        auto *a = window->findChild<QAction *>(name);
        if (!a)
            qFatal("no menu entry %s", qPrintable(name));
        return a;
    }
    // Chooses a menu entry as the user does and lets what it opens show.
    void choose(const QString &name) const
    {
        menuEntry(name)->trigger();
        QCoreApplication::processEvents();
    }
    QPushButton *button(const QString &name) const
    {
        auto *b = window->findChild<QPushButton *>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }
    void showTab(int index) const
    {
        window->tabs()->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }
    void type(const QString &name, const QString &text) const
    {
        QLineEdit *b = box(name);
        b->clear();
        QTest::keyClicks(b, text);
    }
    QString text(const QString &name) const { return box(name)->text(); }

    // Presses the button as the user does; every box it opens is answered.
    std::vector<tw::test::SeenBox> click(const QString &name) const
    {
        QPushButton *b = button(name);
        return tw::test::answerBoxes([b] { QTest::mouseClick(b, Qt::LeftButton); });
    }

    // The control sits on the tab at its drawn place. A label whose caption
    // is wider than its drawn box at this font may widen, keeping its left
    // edge, or its centre when centred; with Labels::AsDrawn labels too
    // stand exactly as drawn. Fails the current test otherwise.
    enum class Labels { MayWiden, AsDrawn };
    void verifyPlaced(int tab, const QString &name, const QRect &twips,
                      Labels labels = Labels::MayWiden) const
    {
        showTab(tab);
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->isVisible());
        QCOMPARE(control->parentWidget(), window->tabs()->widget(tab));
        const QRect placed(control->mapTo(window->tabs(), QPoint(0, 0)), control->size());
        const QRect drawn = tw::ui::twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
        auto *label = qobject_cast<QLabel *>(control);
        if (!label || labels == Labels::AsDrawn) {
            QCOMPARE(placed, drawn);
            return;
        }
        QVERIFY(captionFits(label));
        QCOMPARE(placed.top(), drawn.top());
        QCOMPARE(placed.height(), drawn.height());
        QVERIFY(placed.width() >= drawn.width());
        if (label->alignment() & Qt::AlignHCenter)
            QVERIFY(qAbs(placed.center().x() - drawn.center().x()) <= 1);
        else
            QCOMPARE(placed.left(), drawn.left());
    }

    // What a screen reader says of a control (its name, its description).
    QString spoken(const QString &name, QAccessible::Text what) const
    {
        auto *control = window->findChild<QWidget *>(name);
        QAccessibleInterface *a = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        return a ? a->text(what) : QStringLiteral("<no control %1>").arg(name);
    }

    // The label shows `caption` as plain text, centred or left, in `font`.
    // Fails the current test otherwise.
    void verifyCaption(const QString &name, const QString &caption, bool centred,
                       const QFont &font = QApplication::font()) const
    {
        auto *label = window->findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QVERIFY(label->textFormat() != Qt::RichText);
        QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), centred);
        QCOMPARE(label->font().pointSizeF(), font.pointSizeF());
        QCOMPARE(label->font().bold(), font.bold());
        QCOMPARE(label->font().family(), font.family());
    }

    // Walks the keyboard order from `order.first()` with the Tab key.
    QStringList tabWalk(const QStringList &order) const
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return {QStringLiteral("window never became active")};
        QWidget *first = window->findChild<QWidget *>(order.first());
        first->setFocus(Qt::TabFocusReason);
        QStringList seen{QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                     : QString()};
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                 : QString());
        }
        return seen;
    }

    std::unique_ptr<tw::Module1> module;
    std::unique_ptr<tw::ui::frmMain> window;
};

namespace tw::test {

// init() and cleanup() of a suite that drives the main window.
inline void openMainWindow(std::unique_ptr<MainWindowFixture> &fixture)
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->exposed());
}
void verifyNoWindowLeft();
inline void closeMainWindow(std::unique_ptr<MainWindowFixture> &fixture)
{
    fixture.reset();
    verifyNoWindowLeft();
}

// The same for a suite whose log starts empty each time: the data folder
// (Qt's test-mode one, never the user's) removed before and after.
inline QString testDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
inline void openMainWindowWithoutData(std::unique_ptr<MainWindowFixture> &fixture)
{
    QVERIFY(testDataFolder().contains(QStringLiteral(".qttest")));
    QDir(testDataFolder()).removeRecursively();
    openMainWindow(fixture);
}
inline void closeMainWindowAndData(std::unique_ptr<MainWindowFixture> &fixture)
{
    closeMainWindow(fixture);
    QDir(testDataFolder()).removeRecursively();
}

// After each GUI test, as Qt's own widget tests check: no top-level window
// is left, shown or hidden (a box or window the test failed to close would
// leak into the next test).
inline void verifyNoWindowLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (QWidget *w : QApplication::topLevelWidgets())
        left << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                           : w->objectName());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String(", "))));
}

} // namespace tw::test
