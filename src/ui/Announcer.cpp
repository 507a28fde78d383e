#include "ui/Announcer.h"

#include "ui/AccessibleRole.h"

namespace sw {

namespace {

void makeSilent(QWidget *widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setGeometry(0, 0, 1, 1);
}

} // namespace

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Announcer"));
    makeSilent(this);
    for (int i = 0; i < voiceCount; ++i) {
        auto *voice = new QWidget(this);
        makeNotification(voice);
        makeSilent(voice);
        voice->hide();
        m_voices.append(voice);
    }
    hide();
}

void Announcer::announce(const QString &message)
{
    if (message.isEmpty())
        return;
    m_message = message;
    QWidget *voice = m_voices.at(m_next);
    m_next = (m_next + 1) % voiceCount;
    // Hidden first, so that the message becomes showing again even when it was on show.
    if (!voice->isHidden())
        voice->hide();
    voice->setAccessibleName(message);
    show();
    voice->show();
}

void Announcer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden with its window: stays hidden when the window shows again, until the next message,
    // and so do the messages it showed.
    if (!isHidden())
        hide();
    for (QWidget *voice : std::as_const(m_voices))
        voice->hide();
}

void Announcer::makeNotification(QWidget *widget)
{
    setAccessibleRole(widget, QAccessible::Notification);
}

} // namespace sw
