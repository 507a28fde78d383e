/*
 * Draws two screen-wide lines through the pointer and a short bolder cross where they meet, each
 * as a translucent black stroke under a thinner white one.
 */
#include "capture/CrosshairView.h"

#include <QPainter>

namespace sw {

namespace {

void strokeTwice(QPainter &painter, const QLineF (&lines)[2], const QPen &under, const QPen &over)
{
    // The wider pen must go first: with widths 3 and 1, a dark edge of 1 point stays visible on
    // each side of the white line.
    for (const QPen &pen : {under, over}) {
        painter.setPen(pen);
        painter.drawLines(lines, 2);
    }
}

} // namespace

void CrosshairView::paint(QPainter &painter, const QPointF &position, const QSizeF &screenSize)
{
    const qreal x = position.x();
    const qreal y = position.y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QLineF lines[2] = {{x, 0, x, screenSize.height()}, {0, y, screenSize.width(), y}};
    strokeTwice(painter, lines, QPen(QColor(0, 0, 0, qRound(0.25 * 255)), 3),
                QPen(QColor(255, 255, 255, qRound(0.5 * 255)), 1));
    const QLineF cross[2] = {{x - 10, y, x + 10, y}, {x, y - 10, x, y + 10}};
    strokeTwice(painter, cross, QPen(QColor(0, 0, 0, qRound(0.35 * 255)), 4), QPen(Qt::white, 2));
    painter.restore();
}

} // namespace sw
