#include "ui/shared/Announcement.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QVariant>
#include <QWidget>

namespace tw::ui {

namespace {

const char *const kObjectName = "tidewellAnnouncement";
const char *const kNews = "tidewellNews";

// The news as a screen reader sees it: a notification named by the news,
// placed on its widget. It reads the text off the object's property, so the
// copy of this code in the log module and the one in the program answer
// for each other's objects alike.
class AnnouncementAccessible : public QAccessibleObject {
public:
    using QAccessibleObject::QAccessibleObject;

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? object()->property(kNews).toString() : QString();
    }
    QRect rect() const override
    {
        const auto *source = qobject_cast<const QWidget *>(object()->parent());
        return source ? QRect(source->mapToGlobal(QPoint(0, 0)), source->size()) : QRect();
    }
};

QAccessibleInterface *announcementAccessible(const QString &, QObject *object)
{
    if (object && object->objectName() == QLatin1String(kObjectName)
        && object->property(kNews).isValid())
        return new AnnouncementAccessible(object);
    return nullptr;
}

} // namespace

QObject *announcementOf(const QWidget *source)
{
    return source->findChild<QObject *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

void announce(QWidget *source, const QString &news)
{
    static const bool installed = (QAccessible::installFactory(announcementAccessible), true);
    Q_UNUSED(installed);
    QObject *carrier = announcementOf(source);
    if (!carrier) {
        carrier = new QObject(source);
        carrier->setObjectName(QLatin1String(kObjectName));
    }
    carrier->setProperty(kNews, news);
    QAccessibleEvent renamed(carrier, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(carrier, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace tw::ui
