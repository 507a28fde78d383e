#include "capture/OverlayCornerButton.h"

#include "capture/CaptureSymbol.h"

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
    m_isHovered = true;
    update();
}

void OverlayCornerButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_isHovered = false;
    update();
}

void OverlayCornerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill(Qt::white);
    fill.setAlphaF(m_isHovered ? 1.0f : 0.88f);
    painter.fillRect(rect(), fill);
    CaptureSymbol::paint(painter, m_icon, QRectF(rect()).adjusted(6, 6, -6, -6), Qt::black);
}

} // namespace sw
