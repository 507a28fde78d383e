#include "drawer/animation/OpacityFade.h"

#include "ui/Easing.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace sw {

OpacityFade *OpacityFade::attach(QWidget *widget, Scheduler &scheduler)
{
    if (OpacityFade *existing = of(widget))
        return existing;
    return new OpacityFade(widget, scheduler);
}

OpacityFade *OpacityFade::of(const QWidget *widget)
{
    return widget ? widget->findChild<OpacityFade *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

OpacityFade::OpacityFade(QWidget *widget, Scheduler &scheduler)
    : QObject(widget)
    , m_widget(widget)
    , m_fade(new FrameAnimation(scheduler, this))
    , m_effect(new QGraphicsOpacityEffect(widget))
    , m_shown(!widget->isHidden())
    , m_opacity(m_shown ? 1 : 0)
{
    m_effect->setEnabled(false);
    // An effect on a scroll area never reaches the screen on X11: its viewport's part of the
    // window is not repainted, and stale pixels of whatever was there before stay (offscreen
    // rendering hides this). On the area's content the fade shows as drawn.
    QWidget *faded = widget;
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget())
        faded = area->widget();
    faded->setGraphicsEffect(m_effect);
}

OpacityFade::~OpacityFade()
{
    m_fade->stop();
}

void OpacityFade::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_fade->stop();
    if (!m_widget->window()->isVisible()) {
        finish();
        return;
    }
    if (shown)
        m_widget->show();
    m_effect->setEnabled(true);
    setOpacity(m_opacity);
    const double from = m_opacity;
    const double to = shown ? 1 : 0;
    m_fade->start(
        duration, [this, from, to](double t) { setOpacity(from + (to - from) * easeOut(t)); },
        [this] { finish(); });
}

void OpacityFade::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    m_effect->setOpacity(m_opacity);
}

void OpacityFade::finish()
{
    m_fade->stop();
    setOpacity(m_shown ? 1 : 0);
    m_effect->setEnabled(false);
    m_widget->setVisible(m_shown);
}

} // namespace sw
