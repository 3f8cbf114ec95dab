#include "ui/shared/DesktopHabits.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>

namespace tw::ui {

namespace {

// Enter and Return press a focused push button, as Space does. Nothing
// becomes a default button, so Enter in a text box still does nothing.
class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || button->menu())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (!enter || mods != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

// A top-level window of ours that is a plain widget (not a dialog or main
// window, which Qt names itself) would reach a screen reader as a "filler".
QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->isWindow() || !className.startsWith(QLatin1String("tw::ui::"))
        || qobject_cast<QDialog *>(widget) || qobject_cast<QMainWindow *>(widget))
        return nullptr;
    // Options and About are small boxes the user answers or reads and
    // closes; the others are windows to work in.
    const bool dialog = className == QLatin1String("tw::ui::frmOptions")
        || className == QLatin1String("tw::ui::frmAbout");
    return new QAccessibleWidget(widget, dialog ? QAccessible::Dialog : QAccessible::Window);
}

} // namespace

void applyDesktopHabits(QApplication &app)
{
    app.installEventFilter(new ButtonKeys(&app));
    QAccessible::installFactory(windowAccessible);
}

void addCloseShortcut(QWidget *window)
{
    auto *close = new QAction(QStringLiteral("Close"), window);
    close->setObjectName(QStringLiteral("actCloseWindow"));
    // The platform's Close keys; Ctrl+W on every desktop this runs on.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    if (!keys.contains(ctrlW))
        keys.append(ctrlW);
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

} // namespace tw::ui
