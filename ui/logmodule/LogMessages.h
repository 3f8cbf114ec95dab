// How the log's commands tell the user what became of an action.
#pragma once

#include "log/LogTypes.h"
#include "ui/shared/LogCommands.h"

class QWidget;

namespace tw::ui {

// What a write that ran out of room is told as, the log's own wording.
inline constexpr const char *kDiskFullText = "There is not enough free space on the disk.";

// Shows the status's notice, then its error (with the error icon).
// True when the action was done and `parent` is still there.
bool reportLogStatus(const LogStatus &status, QWidget *parent);

} // namespace tw::ui
