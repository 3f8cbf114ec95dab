// What the picture-taking tools share: a scratch data folder, a log of
// sample tests, typing and pressing by control name, and saving a window's
// grab once its drawing has settled.
#pragma once

#include <QDir>
#include <QString>

class QTemporaryDir;
class QWidget;

namespace tw::ui {
class frmLog;
class frmMain;
}

namespace tw::shots {

// The home, data and settings folders moved into `scratch`, before Qt reads
// the environment, so a user's own log and files are never read or changed.
void useScratchFolders(const QTemporaryDir &scratch);
// Lets pending drawing and timers run for `ms`.
void settle(int ms = 500);
// Saves the window's grab as `name` in `folder`, printing its path.
bool save(QWidget *window, const QDir &folder, const char *name);
void type(QWidget *window, const char *box, const char *text);
void press(QWidget *window, const char *button);
// A summer of tests appended to the log; false (said on stderr) if it failed.
bool appendSampleTests();
// View > View Log; the log window once shown, or null.
ui::frmLog *openLog(ui::frmMain &window);

} // namespace tw::shots
