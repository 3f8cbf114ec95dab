// What desktop users and their screen readers expect of every window:
// Enter presses the push button that has the focus, Ctrl+W closes a window
// that offers a Close button, and a screen reader names each of the
// program's windows as a window or a dialog.
#pragma once

class QApplication;
class QWidget;

namespace tw::ui {

// Installs the button keys and the window roles for the whole program.
void applyDesktopHabits(QApplication &app);

// The platform's Close shortcut (Ctrl+W) closes `window`. The action is
// the window's child "actCloseWindow", so a menu can show it too.
void addCloseShortcut(QWidget *window);

} // namespace tw::ui
