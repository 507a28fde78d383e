/*
 * Paints the dimming around a selection, then its frame and corner squares on top, restoring the
 * painter's state afterwards.
 */
#include "capture/SelectionOverlay.h"

#include <QPainter>
#include <QPainterPath>

namespace sw {

void SelectionOverlay::paint(QPainter &painter, const QRectF &selection, const QSizeF &screenSize)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath surround;
    // With odd-even filling, the selection lies inside both rectangles and so stays undimmed.
    surround.setFillRule(Qt::OddEvenFill);
    surround.addRect(QRectF(QPointF(0, 0), screenSize));
    surround.addRect(selection);
    painter.fillPath(surround, QColor(0, 0, 0, qRound(0.4 * 255)));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    const QPointF corners[] = {selection.topLeft(), selection.topRight(), selection.bottomLeft(),
                               selection.bottomRight()};
    // Each 8×8 square is centred on its corner, reaching 4 beyond it.
    for (const QPointF &corner : corners)
        painter.fillRect(QRectF(corner - QPointF(4, 4), QSizeF(8, 8)), Qt::white);
    painter.restore();
}

} // namespace sw
