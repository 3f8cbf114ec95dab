#include "VersionCheck.h"

namespace tw::ui {

void showVersionCheck(QWidget *) {}

} // namespace tw::ui
