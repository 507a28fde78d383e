#include "ui/Announcer.h"

#include "ui/AccessibleRole.h"

namespace sw {

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Announcer"));
    makeNotification(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::announce(const QString &message)
{
    if (message.isEmpty())
        return;
    // Hidden first, so that the message becomes showing again even when it was on show.
    if (!isHidden())
        hide();
    setAccessibleName(message);
    show();
}

void Announcer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden with its window: stays hidden when the window shows again, until the next message.
    if (!isHidden())
        hide();
}

void Announcer::makeNotification(QWidget *widget)
{
    setAccessibleRole(widget, QAccessible::Notification);
}

} // namespace sw
