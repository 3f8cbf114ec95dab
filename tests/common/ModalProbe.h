// Drives modal boxes in GUI tests: once the box an action opens is the
// active modal widget, it is recorded and answered from a timer, so the
// action's exec() returns and the test reads what the user would have seen.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tw::test {

// Closes whatever modal widget is still up after `timeoutMs`: a box the
// test failed to answer would otherwise hang the suite.
class ModalGuard {
public:
    explicit ModalGuard(int timeoutMs)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        m_timer.start(timeoutMs);
    }

private:
    QTimer m_timer;
};

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;           // button texts, in the box's order
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool applicationModal = false;
};

// What the user sees of a box.
inline SeenBox seenBox(const QMessageBox *box)
{
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        s.buttons << b->text().remove(QLatin1Char('&'));
    if (QPushButton *d = box->defaultButton())
        s.defaultButton = box->standardButton(d);
    s.applicationModal = box->windowModality() == Qt::ApplicationModal;
    return s;
}

// Presses `press`, or the box's first button when it has no such button.
inline void pressButton(QMessageBox *box, QMessageBox::StandardButton press)
{
    QAbstractButton *target = box->button(press);
    if (!target && !box->buttons().isEmpty())
        target = box->buttons().first();
    if (target)
        target->click();
    else
        box->reject();
}

// Runs `action` and answers every modal message box it opens (up to
// `expected` boxes) with `press`. Returns what was shown, in order.
// A box that never appears within `timeoutMs` simply is not recorded.
inline std::vector<SeenBox> answerBoxes(const std::function<void()> &action,
                                        QMessageBox::StandardButton press = QMessageBox::Ok,
                                        int timeoutMs = 5000)
{
    std::vector<SeenBox> seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("tw_answered").toBool())
            return;
        box->setProperty("tw_answered", true);
        seen.push_back(seenBox(box));
        pressButton(box, press);
    });
    poll.start();
    const ModalGuard guard(timeoutMs);
    action();
    poll.stop();
    return seen;
}

// The one box an action is expected to show (nullopt when it showed none).
inline std::optional<SeenBox> answerBox(const std::function<void()> &action,
                                        QMessageBox::StandardButton press = QMessageBox::Ok)
{
    auto seen = answerBoxes(action, press);
    if (seen.empty())
        return std::nullopt;
    return seen.front();
}

// Runs `action`; when any modal widget appears, calls `handle` with it once.
// For dialogs other than message boxes (input dialogs, print previews).
inline bool handleModal(const std::function<void()> &action,
                        const std::function<void(QWidget *)> &handle, int timeoutMs = 5000)
{
    bool handled = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (handled || !w || !w->isVisible())
            return;
        handled = true;
        handle(w);
    });
    poll.start();
    const ModalGuard guard(timeoutMs);
    action();
    return handled;
}

// Top-level windows still on screen (message boxes included).
inline QWidgetList visibleTopLevels()
{
    QWidgetList list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            list << w;
    return list;
}

} // namespace tw::test
