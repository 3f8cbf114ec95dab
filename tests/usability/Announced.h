// What a widget last announced to a screen reader, read off the
// accessibility tree: the name of its notification object. (Offscreen, Qt
// 6.4 has no platform accessibility, so QAccessible stays inactive and an
// update handler hears no events; the tree is what a screen reader queries
// when told the notification is showing.)
#pragma once

#include "ui/shared/Announcement.h"

#include <QAccessible>
#include <QWidget>

inline QString announcedBy(const QWidget *source)
{
    QObject *carrier = source ? tw::ui::announcementOf(source) : nullptr;
    QAccessibleInterface *face = carrier ? QAccessible::queryAccessibleInterface(carrier) : nullptr;
    if (!face || face->role() != QAccessible::Notification)
        return {};
    return face->text(QAccessible::Name);
}
