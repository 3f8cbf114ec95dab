// The size a window of the log module opens at: the size it would like, or
// less where the screen has less room (a 1024 x 600 netbook, a 1280 x 720
// screen at scale 2), so that it opens whole within the screen's available
// area with room left for its title bar.
#pragma once

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tw::ui {

// What a frame and title bar take, guessed before the window is shown.
inline constexpr int kGuessedFrameHeight = 40;

// Resizes `window` to `wanted` within its screen's room; a top-level window
// without a parent is also centred there (a dialog is placed over its
// parent as it is shown, on the screen).
inline void fitWindowToScreen(QWidget *window, QSize wanted)
{
    const QScreen *screen = window->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    const QSize fits(room.width() - 16, room.height() - kGuessedFrameHeight);
    window->resize(wanted.boundedTo(fits).expandedTo(window->minimumSizeHint()).boundedTo(fits));
    if (!window->parentWidget())
        window->move(room.left() + (room.width() - window->width()) / 2,
                     room.top() + std::max(0, (room.height() - window->height() - kGuessedFrameHeight) / 2));
}

} // namespace tw::ui
