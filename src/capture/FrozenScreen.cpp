/*
 * Copies one screen's rectangle out of a whole-desktop picture.
 */
#include "capture/FrozenScreen.h"

#include <QPainter>

#include <cmath>

namespace sw::FrozenScreen {

void paint(QPainter &painter, const QRect &target, const QImage &desktop, const QRect &screenFrame,
           qreal scale)
{
    if (desktop.isNull()) {
        painter.fillRect(target, QColor(40, 40, 40));
    } else {
        // The frame is in points, the picture in device pixels: at scale 2, a screen at x = 1440
        // is read from pixel 2880.
        const QRectF source(screenFrame.x() * scale, screenFrame.y() * scale,
                            screenFrame.width() * scale, screenFrame.height() * scale);
        painter.drawImage(QRectF(target), desktop, source);
    }
    painter.fillRect(target, QColor(0, 0, 0, qRound(0.1 * 255)));
}

} // namespace sw::FrozenScreen
