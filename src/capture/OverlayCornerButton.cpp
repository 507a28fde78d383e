#include "capture/OverlayCornerButton.h"

#include "capture/CaptureSymbol.h"

#include "ui/AnimatedValue.h"

#include <QPainter>

namespace sw {

OverlayCornerButton::OverlayCornerButton(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void OverlayCornerButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void OverlayCornerButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void OverlayCornerButton::setScheduler(Scheduler *scheduler)
{
    delete m_hoverFade;
    m_hoverFade = nullptr;
    if (!scheduler)
        return;
    m_hoverFade = new AnimatedValue(*scheduler, m_isHovered ? 1 : 0, this);
    connect(m_hoverFade, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void OverlayCornerButton::setHovered(bool hovered)
{
    m_isHovered = hovered;
    if (m_hoverFade)
        m_hoverFade->animateTo(hovered ? 1 : 0, std::chrono::milliseconds(100),
                               AnimatedValue::easeInOut());
    update();
}

double OverlayCornerButton::hoverAmount() const
{
    if (m_hoverFade)
        return m_hoverFade->value();
    return m_isHovered ? 1 : 0;
}

void OverlayCornerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill(Qt::white);
    fill.setAlphaF(float(0.88 + 0.12 * hoverAmount()));
    painter.fillRect(rect(), fill);
    CaptureSymbol::paint(painter, m_icon, QRectF(rect()).adjusted(6, 6, -6, -6), Qt::black);
}

} // namespace sw
