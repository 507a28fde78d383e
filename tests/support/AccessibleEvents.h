#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace sw::test {

// What a screen reader would be told, in an offscreen widget test, while one of these lives: the
// widgets that take the focus and the notifications that show (the program's announcements,
// ui/Announcer.h), in order. The offscreen platform has no accessibility bridge, so Qt sends
// no accessibility events there; these are the two changes it would send them for (Focus and
// ObjectShow of a notification), watched on the application. The X11 tests hear the real ones
// over AT-SPI.
// Main thread only.
class AccessibleEvents : public QObject
{
    Q_OBJECT
public:
    struct Event
    {
        QAccessible::Event type;
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
    };

    AccessibleEvents();
    ~AccessibleEvents() override;

    void clear() { m_events.clear(); }
    const QList<Event> &events() const { return m_events; }
    // The messages announced since the last clear, oldest first.
    QStringList announcements() const;
    // The widgets that took the focus since the last clear, oldest first.
    QList<QObject *> focused() const;
    // The last widget that took the focus, or null.
    QObject *lastFocused() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Event> m_events;
};

} // namespace sw::test
