/*
 * Records into one list, m_events, each widget that takes the focus and each notification that
 * shows, in the order they happen. Focus comes from QApplication's signal, notifications from an
 * event filter on the application. The queries filter that list by type, so clear() resets them
 * all together.
 */
#include "support/AccessibleEvents.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace sw::test {

AccessibleEvents::AccessibleEvents()
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Null when the focus leaves without another widget taking it.
        if (!now)
            return;
        // May be null; the widget is still recorded, with NoRole and an empty name.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(now);
        m_events.append({QAccessible::Focus, now, face ? face->role() : QAccessible::NoRole,
                         face ? face->text(QAccessible::Name) : QString()});
    });
}

AccessibleEvents::~AccessibleEvents()
{
    qApp->removeEventFilter(this);
}

bool AccessibleEvents::eventFilter(QObject *watched, QEvent *event)
{
    // Only notifications (the role ui/AccessibleRole gives, read without making the widget's
    // accessible object, which would fix its role before its owner sets it).
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        watched->property("stashwellAccessibleRole").toInt() == QAccessible::Notification) {
        // Read now: the message changes with the next announcement.
        m_events.append({QAccessible::ObjectShow, watched, QAccessible::Notification,
                         static_cast<QWidget *>(watched)->accessibleName()});
    }
    // Passes the event on, so watching does not change what the widgets receive.
    return QObject::eventFilter(watched, event);
}

QStringList AccessibleEvents::announcements() const
{
    QStringList messages;
    for (const Event &event : m_events) {
        if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
            messages.append(event.name);
    }
    return messages;
}

QList<QObject *> AccessibleEvents::focused() const
{
    QList<QObject *> objects;
    for (const Event &event : m_events) {
        // The QPointer is null once the widget is deleted, so deleted widgets are left out.
        if (event.type == QAccessible::Focus && event.object)
            objects.append(event.object.data());
    }
    return objects;
}

QObject *AccessibleEvents::lastFocused() const
{
    const QList<QObject *> objects = focused();
    return objects.isEmpty() ? nullptr : objects.last();
}

} // namespace sw::test
