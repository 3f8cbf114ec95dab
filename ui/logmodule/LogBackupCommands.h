// The log window's commands that make the log the user's own: a backup of
// it in a file they choose, a restore from one, an import of entries from a
// backup or a CSV file, and the folder the log lives in.
#pragma once

#include "log/LogTypes.h"

class QString;
class QWidget;

namespace tw {
class LogSafetyCopy;
class TestLog;
}

namespace tw::ui {

// Log > Back up…: the save dialog, then a consistent copy of the whole log.
void backUpLog(TestLog &log, QWidget *parent);

// Log > Restore from backup…: the open dialog, the backup checked, then a
// question naming both counts; on Yes the log is replaced, the old one kept
// beside it first.
void restoreLogFromBackup(TestLog &log, QWidget *parent);

// Log > Import…: entries from a backup or a Tidewell CSV file added to the
// log, those already there skipped; a file with any line refused adds nothing.
void importIntoLog(TestLog &log, QWidget *parent);

// Clear Log after Yes: the entries up to `newestId` removed once `copy`
// (begun while the question was asked) is whole, with a progress dialog
// that can stop both.
LogResult<LogCleared> clearKeepingACopy(TestLog &log, qint64 newestId, LogSafetyCopy &copy,
                                        QWidget *parent);

// Log > Open containing folder…: the log's folder in the file manager.
void openLogFolder(TestLog &log, QWidget *parent);

} // namespace tw::ui
