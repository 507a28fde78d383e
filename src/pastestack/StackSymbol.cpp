/*
 * Draws a named symbol into a box, preferring the shared drawing and falling back to the shapes
 * here. Those are laid out as fractions of a centred square, so they scale with the box and are
 * never stretched. A name known to neither draws nothing.
 */
#include "pastestack/StackSymbol.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace sw::StackSymbol {
namespace {

// Draws a shaft between 15% and 85% of the height, then two wings back from the tip. In a square
// of 20 at the origin, the up arrow has its tip at y 3 and wings ending at y 9; the down arrow has
// 17 and 11, since y grows downwards.
void arrow(QPainter &p, const QRectF &r, bool up)
{
    const qreal cx = r.center().x();
    const qreal top = r.top() + r.height() * 0.15, bottom = r.bottom() - r.height() * 0.15;
    const qreal wing = r.width() * 0.3;
    p.drawLine(QPointF(cx, top), QPointF(cx, bottom));
    const QPointF tip(cx, up ? top : bottom);
    const qreal back = up ? wing : -wing;
    p.drawLine(tip, QPointF(cx - wing, tip.y() + back));
    p.drawLine(tip, QPointF(cx + wing, tip.y() + back));
}

} // namespace

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    if (SymbolIcon::has(name)) {
        SymbolIcon::paint(painter, name, box, color);
        return;
    }
    // A box of 40 × 20 gives a square of 20 that starts 10 from the left, with a pen 2 wide. Below
    // a side of 10 the pen stays at 1, so small symbols keep visible strokes.
    const qreal side = qMin(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax<qreal>(1.0, side / 10));
    // The round cap also turns each drawPoint() of the list into a round dot as wide as the pen.
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("list.bullet")) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + r.height() * (0.25 + 0.25 * i);
            painter.drawPoint(QPointF(r.left() + r.width() * 0.15, y));
            painter.drawLine(QPointF(r.left() + r.width() * 0.35, y),
                             QPointF(r.right() - r.width() * 0.1, y));
        }
    } else if (name == QLatin1String("square.grid.2x2")) {
        // The remainder of i picks the column and the quotient the row. With a side of 20, cells
        // of 7 start at 2 and 11, leaving a margin of 2 on both sides.
        const qreal cell = r.width() * 0.35, gap = r.width() * 0.1;
        for (int i = 0; i < 4; ++i)
            painter.drawRect(QRectF(r.left() + r.width() * 0.1 + (i % 2) * (cell + gap),
                                    r.top() + r.height() * 0.1 + (i / 2) * (cell + gap), cell,
                                    cell));
    } else if (name == QLatin1String("arrow.up") || name == QLatin1String("arrow.down")) {
        arrow(painter, r, name == QLatin1String("arrow.up"));
    } else if (name == QLatin1String("video")) {
        painter.drawRoundedRect(
            QRectF(r.left(), r.top() + r.height() * 0.25, r.width() * 0.65, r.height() * 0.5),
            side * 0.08, side * 0.08);
        QPainterPath lens;
        lens.moveTo(r.left() + r.width() * 0.7, r.center().y());
        lens.lineTo(r.right(), r.top() + r.height() * 0.3);
        lens.lineTo(r.right(), r.bottom() - r.height() * 0.3);
        lens.closeSubpath();
        painter.drawPath(lens);
    } else if (name == QLatin1String("waveform")) {
        const qreal heights[] = {0.3, 0.7, 0.5, 0.9, 0.4};
        for (int i = 0; i < 5; ++i) {
            const qreal x = r.left() + r.width() * (0.1 + 0.2 * i);
            // Half the bar's length, as each bar extends equally above and below the middle: 0.9
            // at a side of 20 gives 9 each way.
            const qreal h = r.height() * heights[i] / 2;
            painter.drawLine(QPointF(x, r.center().y() - h), QPointF(x, r.center().y() + h));
        }
    } else if (name == QLatin1String("play.circle.fill")) {
        // This symbol ignores the given colour: a white triangle on a translucent black disc
        // stands out on any picture beneath.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(r);
        QPainterPath play;
        play.moveTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.3);
        play.lineTo(r.left() + r.width() * 0.72, r.center().y());
        play.lineTo(r.left() + r.width() * 0.4, r.bottom() - r.height() * 0.3);
        play.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(play);
    }
    painter.restore();
}

} // namespace sw::StackSymbol
