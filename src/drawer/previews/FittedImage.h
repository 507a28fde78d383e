#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace sw {

// Draws the image as large as fits in the bounds, keeping its proportions, centred.
inline void drawFittedImage(QPainter &painter, const QImage &image, const QRectF &bounds)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = image.size();
    size.scale(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    painter.drawImage(target, image);
}

} // namespace sw
