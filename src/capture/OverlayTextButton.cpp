#include "capture/OverlayTextButton.h"

#include <QPainter>

namespace sw {

OverlayTextButton::OverlayTextButton(const QString &label, bool isPrimary, QWidget *parent)
    : QAbstractButton(parent)
    , m_isPrimary(isPrimary)
{
    setText(label);
    setAccessibleName(label);
    setFixedSize(120, 32);
    setCursor(Qt::PointingHandCursor);
}

void OverlayTextButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_isHovered = true;
    update();
}

void OverlayTextButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_isHovered = false;
    update();
}

void OverlayTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = m_isPrimary || m_isHovered;
    QColor fill = light ? QColor(Qt::white) : QColor(Qt::black);
    if (m_isPrimary && !m_isHovered)
        fill.setAlphaF(0.94f);
    else if (!light)
        fill.setAlphaF(0.35f);
    painter.fillRect(rect(), fill);
    if (!m_isPrimary) {
        // 1.5 points inside the rectangle.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(light ? Qt::black : Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace sw
