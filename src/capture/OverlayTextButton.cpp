/*
 * Paints a fixed 120 × 32 label button whose look depends on two inputs: the primary flag fixed at
 * construction and the hover amount read afresh on each paint. Fill, outline, label and focus ring
 * are drawn in that order, so the ring ends up on top.
 */
#include "capture/OverlayTextButton.h"
#include "ui/FocusRing.h"

#include <QPainter>

namespace sw {

OverlayTextButton::OverlayTextButton(const QString &label, bool isPrimary, QWidget *parent)
    : HoverFadeButton(parent)
    , m_isPrimary(isPrimary)
{
    setText(label);
    setAccessibleName(label);
    setFixedSize(120, 32);
}

void OverlayTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hoverAmount();
    // Linear blend: the resting opacity 0.35 at half hover gives 0.35 + 0.65 × 0.5 = 0.675.
    const auto mix = [hover](double resting, double hovered) {
        return resting + (hovered - resting) * hover;
    };
    // Primary: white at 94 % to white. Otherwise: black at 35 % to white.
    const float level = m_isPrimary ? 1.0f : float(hover);
    painter.fillRect(rect(), QColor::fromRgbF(level, level, level,
                                              float(m_isPrimary ? mix(0.94, 1) : mix(0.35, 1))));
    if (!m_isPrimary) {
        // 1.5 points inside the rectangle.
        painter.setPen(QPen(Qt::white, 1.5));
        // A pen straddles its path, so insetting by half the width keeps the whole stroke inside
        // the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    const float textLevel = m_isPrimary ? 0.0f : float(1 - hover);
    painter.setPen(QColor::fromRgbF(textLevel, textLevel, textLevel));
    painter.drawText(rect(), Qt::AlignCenter, text());
    paintFocusRing(painter, *this);
}

} // namespace sw
