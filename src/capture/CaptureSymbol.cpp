/*
 * Draws a symbol by name with round-ended lines, every measure being a fraction of the side of a
 * square centred in the box, so one drawing serves all sizes. Names without a branch here go to
 * SymbolIcon. The painter's state is saved first and restored at the end, so the caller gets it
 * back unchanged.
 */
#include "capture/CaptureSymbol.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace sw {

void CaptureSymbol::paint(QPainter &painter, const QString &name, const QRectF &box,
                          const QColor &color)
{
    // The largest centred square: a box of 40 × 20 gives a side of 20, with 10 left free at the
    // left and right.
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // A twelfth of the side, but at least 1.2 so that small symbols stay visible: side 24 gives 2,
    // side 14 would give 1.17 and gets 1.2.
    const qreal stroke = std::max<qreal>(1.2, side / 12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A landscape frame for the window and rectangle symbols, 84 % of the side wide and 60 % high.
    const QRectF frame = square.adjusted(side * 0.08, side * 0.2, -side * 0.08, -side * 0.2);
    if (name == QLatin1String("rectangle.dashed")) {
        pen.setStyle(Qt::DashLine);
        // The painter holds a copy of the pen, so the changed style has to be set again.
        painter.setPen(pen);
        painter.drawRect(frame);
    } else if (name == QLatin1String("macwindow")) {
        painter.drawRoundedRect(frame, side * 0.08, side * 0.08);
        const qreal bar = frame.top() + frame.height() * 0.28;
        painter.drawLine(QPointF(frame.left(), bar), QPointF(frame.right(), bar));
    } else if (name == QLatin1String("rectangle.inset.filled")) {
        painter.drawRoundedRect(frame, side * 0.08, side * 0.08);
        const qreal inset = side * 0.14;
        painter.fillRect(frame.adjusted(inset, inset, -inset, -inset), color);
    } else if (name == QLatin1String("cursorarrow.click.2")) {
        QPainterPath arrow;
        const QPointF tip = square.topLeft() + QPointF(side * 0.38, side * 0.3);
        arrow.moveTo(tip);
        arrow.lineTo(tip + QPointF(0, side * 0.6));
        arrow.lineTo(tip + QPointF(side * 0.16, side * 0.45));
        arrow.lineTo(tip + QPointF(side * 0.42, side * 0.45));
        arrow.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(arrow);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: both arcs
        // run from 45° to 180°, over the top of the arrow's tip.
        painter.drawArc(
            QRectF(tip - QPointF(side * 0.2, side * 0.2), QSizeF(side * 0.4, side * 0.4)), 45 * 16,
            135 * 16);
        painter.drawArc(
            QRectF(tip - QPointF(side * 0.32, side * 0.32), QSizeF(side * 0.64, side * 0.64)),
            45 * 16, 135 * 16);
    } else if (name == QLatin1String("xmark")) {
        const QRectF cross = square.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    } else {
        // Receives the caller's box, not the square worked out above.
        SymbolIcon::paint(painter, name, box, color);
    }
    painter.restore();
}

} // namespace sw
