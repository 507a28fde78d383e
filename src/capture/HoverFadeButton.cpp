/*
 * Tracks the pointer in a flag and, with a scheduler, in an animated value that follows it; both
 * lead to a repaint through update().
 */
#include "capture/HoverFadeButton.h"

#include "ui/AnimatedValue.h"

namespace sw {

HoverFadeButton::HoverFadeButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void HoverFadeButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void HoverFadeButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void HoverFadeButton::setScheduler(Scheduler *scheduler)
{
    // The old animation is deleted first, so at most one exists. The new one starts at the current
    // state, so a button already under the pointer does not fade in again.
    delete m_hoverFade;
    m_hoverFade = nullptr;
    if (!scheduler)
        return;
    m_hoverFade = new AnimatedValue(*scheduler, m_isHovered ? 1 : 0, this);
    connect(m_hoverFade, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void HoverFadeButton::setHovered(bool hovered)
{
    m_isHovered = hovered;
    if (m_hoverFade)
        m_hoverFade->animateTo(hovered ? 1 : 0, std::chrono::milliseconds(100),
                               AnimatedValue::easeInOut());
    update();
}

double HoverFadeButton::hoverAmount() const
{
    if (m_hoverFade)
        return m_hoverFade->value();
    return m_isHovered ? 1 : 0;
}

} // namespace sw
