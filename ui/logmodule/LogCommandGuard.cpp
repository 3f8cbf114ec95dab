#include "ui/logmodule/LogCommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace tw::ui {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::KeyPress
        || type == QEvent::MouseButtonDblClick;
}

} // namespace

LogCommandGuard::LogCommandGuard(QWidget *dialog) : m_dialog(dialog)
{
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
}

LogCommandGuard::~LogCommandGuard()
{
    qApp->removeEventFilter(this);
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void LogCommandGuard::dialogShown()
{
    if (std::exchange(m_busyCursor, false))
        QApplication::restoreOverrideCursor();
}

bool LogCommandGuard::reachesTheDialog(QObject *watched) const
{
    for (QObject *o = watched; o; o = o->parent())
        if (o == m_dialog)
            return true;
    // A box shown over the dialog while the command runs is modal above it.
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *modal = QApplication::activeModalWidget();
    return widget && modal && modal != m_dialog && widget->window() == modal;
}

bool LogCommandGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog && event->type() == QEvent::Show)
        dialogShown();
    // A window's close box too does nothing until the command is done, as
    // once the modal dialog is up: the window closing now would be deleted
    // under the command, which goes on to use it.
    if (event->type() == QEvent::Close && watched->isWidgetType() && !reachesTheDialog(watched)) {
        event->ignore();
        return true;
    }
    if (!isUserInput(event->type()) || !watched->isWidgetType() || reachesTheDialog(watched))
        return false;
    if (isPress(event->type()) && m_dialog && !m_dialog->isVisible()) {
        m_dialog->show();
        m_dialog->raise();
        dialogShown();
    }
    return true;
}

} // namespace tw::ui
