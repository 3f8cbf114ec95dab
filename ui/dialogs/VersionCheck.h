#pragma once

class QWidget;

namespace tw::ui {

// Help > "Version check".
void showVersionCheck(QWidget *parent);

} // namespace tw::ui
