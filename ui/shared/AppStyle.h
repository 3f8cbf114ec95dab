// What every window of the program shares: icon, picture, fonts, frame.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

class QApplication;
class QWidget;

namespace tw::ui {

// Application-wide settings: name, version, icon and the default font.
void applyAppStyle(QApplication &app);

QIcon appIcon();
QPixmap poolPicture();

// Arial 15.75 point regular (Liberation Sans, its metric twin, on Linux).
QFont titleFont();
// Arial 9.75 point bold, for chart and row titles.
QFont chartTitleFont();
// Arial at the given size; Verdana likewise (DejaVu Sans stands in).
QFont arialFont(double pointSize, bool bold = false);
QFont verdanaFont(double pointSize);

enum class FrameButtons { CloseOnly, MinMaxClose };
// A sizable top-level frame with a close box, with or without minimize and
// maximize buttons.
void applyFrame(QWidget *window, FrameButtons buttons);

} // namespace tw::ui
