/*
 * Paints a symbol on a white square whose opacity follows the hover amount of its base class.
 */
#include "capture/OverlayCornerButton.h"

#include "capture/CaptureSymbol.h"
#include "ui/FocusRing.h"

#include <QPainter>

namespace sw {

OverlayCornerButton::OverlayCornerButton(const QString &icon, const QString &label, QWidget *parent)
    : HoverFadeButton(parent)
    , m_icon(icon)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(24, 24);
}

void OverlayCornerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill(Qt::white);
    // 0.88 at rest, 0.94 halfway, 1 when hovered.
    fill.setAlphaF(float(0.88 + 0.12 * hoverAmount()));
    painter.fillRect(rect(), fill);
    // Six points off each side leave the symbol 12 × 12.
    CaptureSymbol::paint(painter, m_icon, QRectF(rect()).adjusted(6, 6, -6, -6), Qt::black);
    paintFocusRing(painter, *this);
}

} // namespace sw
