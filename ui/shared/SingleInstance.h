// An auxiliary window that exists at most once: created on the first
// request, brought to the front while it is open, discarded when it is
// closed and created afresh on the next request. It has no owner window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tw::ui {

template <typename Window>
class SingleInstance {
public:
    using Factory = std::function<Window *()>;

    explicit SingleInstance(Factory factory) : m_factory(std::move(factory)) {}

    Window *show()
    {
        // A closed window may still await its deferred deletion: it counts
        // as gone, and the request gets a fresh one.
        if (!isOpen()) {
            m_window = m_factory();
            m_window->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }

    Window *window() const { return m_window; }
    bool isOpen() const { return m_window && m_window->isVisible(); }

    void close()
    {
        if (isOpen())
            m_window->close();
    }

private:
    Factory m_factory;
    QPointer<Window> m_window;
};

} // namespace tw::ui
