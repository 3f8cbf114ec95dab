// A real main window over a fresh pool record, with the few moves the
// chemistry suites make on it: type into a box, press a button and read
// the boxes it opened.
#pragma once

#include "chemistry/RecordFields.h"
#include "common/ModalProbe.h"

#include "ui/shared/Twips.h"
#include "ui/main/frmMain.h"

#include "core/Message.h"
#include "core/Module1.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    // edge, or its centre when centred. Fails the current test otherwise.
    void verifyPlaced(int tab, const QString &name, const QRect &twips) const
    {
        showTab(tab);
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->isVisible());
        QCOMPARE(control->parentWidget(), window->tabs()->widget(tab));
        const QRect placed(control->mapTo(window->tabs(), QPoint(0, 0)), control->size());
        const QRect drawn = tw::ui::twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
        auto *label = qobject_cast<QLabel *>(control);
        if (!label) {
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
