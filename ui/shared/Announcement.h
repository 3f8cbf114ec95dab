// News a screen reader should speak though the focus is elsewhere: a result
// a button has just put in a read-only box, the point a chart has chosen.
// Qt 6.4 has no announcement event, and screen readers on AT-SPI ignore text
// changes away from the focus; what they do speak is an object of the
// notification role being shown. So each widget that has news gets one such
// object, a QObject child with no pixels of its own, whose name is the news
// and which is shown afresh each time.
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace tw::ui {

// Tells a screen reader `news`, as the news of `source`.
void announce(QWidget *source, const QString &news);

// The object that carries `source`'s news, or nullptr before its first.
QObject *announcementOf(const QWidget *source);

} // namespace tw::ui
