/*
 * Paints a named symbol as line art on a 24-unit grid centred in the given box. Names that
 * SymbolIcon has are handed to it first; the others go down a chain of name tests, whose branches
 * share one round-capped pen and the Grid helper that turns grid units into painter coordinates.
 * The painter's state is saved before the chain and restored after it, so the branches may change
 * pen, font or mode freely. A name that matches nothing draws nothing.
 */
#include "annotation/EditorSymbols.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sw::EditorSymbols {

namespace {

// Points of a 24-unit grid scaled into the box.
struct Grid
{
    QRectF box;
    double unit;
    // With a 48-pixel side the unit is 2, so p(5, 19) lies 10 right of and 38 below the box's
    // corner.
    QPointF p(double x, double y) const { return box.topLeft() + QPointF(x, y) * unit; }
    QRectF r(double x, double y, double w, double h) const
    {
        return {p(x, y), QSizeF(w, h) * unit};
    }
};

// Draws two open strokes of 5 units that meet at the tip. They run back from it at 0.6 radians,
// about 34 degrees, to either side of the line towards "from", so only the direction of that point
// matters, not its distance.
void arrowHead(QPainter &painter, const Grid &g, QPointF tip, QPointF from)
{
    const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const double length = 5 * g.unit;
    QPainterPath head(tip - length * QPointF(std::cos(angle - 0.6), std::sin(angle - 0.6)));
    head.lineTo(tip);
    head.lineTo(tip - length * QPointF(std::cos(angle + 0.6), std::sin(angle + 0.6)));
    painter.drawPath(head);
}

void turnArrow(QPainter &painter, const Grid &g, bool clockwise)
{
    QPainterPath arc;
    const QRectF circle = g.r(5, 5, 14, 14);
    // Qt counts arc angles counter-clockwise from three o'clock, so the clockwise turn needs a
    // negative sweep: 150 - 240 = -90, the bottom of the circle. The other turn reaches the same
    // point from the right: 30 + 240 = 270.
    arc.arcMoveTo(circle, clockwise ? 150 : 30);
    arc.arcTo(circle, clockwise ? 150 : 30, clockwise ? -240 : 240);
    painter.drawPath(arc);
    // Read back from the path, so that the head sits exactly where the arc stops.
    const QPointF end = arc.currentPosition();
    arrowHead(painter, g, end, end + (clockwise ? QPointF(-1, -2) : QPointF(1, -2)) * g.unit);
}

} // namespace

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    if (SymbolIcon::has(name)) {
        SymbolIcon::paint(painter, name, box, color);
        return;
    }
    // The shorter side sets the scale, so a symbol is not stretched: a box of 48 by 30 gives a
    // side of 30, a unit of 1.25 and a square that begins 9 in from the left.
    const double side = std::min(box.width(), box.height());
    const Grid g{QRectF(box.center() - QPointF(side, side) / 2, QSizeF(side, side)), side / 24};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is 1.8 units wide but at least 1: a side of 12 would give 0.9, which is raised to 1
    // to stay visible.
    QPen pen(color, std::max(1.0, 1.8 * g.unit), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Without a brush the shapes below are outlines only; solid parts go through filled, which
    // uses no pen.
    painter.setBrush(Qt::NoBrush);
    const auto filled = [&](const QPainterPath &path) { painter.fillPath(path, color); };
    if (name == QLatin1String("cursorarrow")) {
        QPainterPath path(g.p(7, 3));
        path.lineTo(g.p(7, 19));
        path.lineTo(g.p(11, 15));
        path.lineTo(g.p(17, 15));
        path.closeSubpath();
        painter.drawPath(path);
    } else if (name == QLatin1String("pencil.tip")) {
        SymbolIcon::paint(painter, QStringLiteral("pencil"), box, color);
    } else if (name == QLatin1String("line.diagonal")) {
        painter.drawLine(g.p(5, 19), g.p(19, 5));
    } else if (name == QLatin1String("arrow.up.right")) {
        painter.drawLine(g.p(5, 19), g.p(19, 5));
        arrowHead(painter, g, g.p(19, 5), g.p(5, 19));
    } else if (name == QLatin1String("rectangle") || name == QLatin1String("square")) {
        painter.drawRect(name == QLatin1String("square") ? g.r(5, 5, 14, 14) : g.r(3, 6, 18, 12));
    } else if (name == QLatin1String("square.fill")) {
        QPainterPath path;
        path.addRect(g.r(5, 5, 14, 14));
        filled(path);
    } else if (name == QLatin1String("square.inset.filled")) {
        painter.drawRect(g.r(4, 4, 16, 16));
        QPainterPath path;
        path.addRect(g.r(8, 8, 8, 8));
        filled(path);
    } else if (name == QLatin1String("circle")) {
        painter.drawEllipse(g.r(4, 4, 16, 16));
    } else if (name == QLatin1String("textformat") || name == QLatin1String("textformat.size")) {
        QFont font = painter.font();
        // A font's pixel size must be above zero, and in a tiny box the product truncates to 0.
        font.setPixelSize(std::max(1, int(14 * g.unit)));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(g.r(0, 0, 24, 24), Qt::AlignCenter,
                         name == QLatin1String("textformat") ? QStringLiteral("Aa")
                                                             : QStringLiteral("aA"));
    } else if (name.startsWith(QLatin1String("number.circle"))) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(11 * g.unit)));
        font.setBold(true);
        painter.setFont(font);
        if (name.endsWith(QLatin1String(".fill"))) {
            QPainterPath path;
            path.addEllipse(g.r(3, 3, 18, 18));
            filled(path);
            // The disc has to be filled before this. Clear mode zeroes the pixels the digit
            // covers, whatever the pen's colour, so on a target with an alpha channel the "1"
            // becomes a hole in the disc.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
        } else {
            painter.drawEllipse(g.r(3, 3, 18, 18));
        }
        painter.drawText(g.r(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("1"));
    } else if (name == QLatin1String("highlighter")) {
        painter.drawLine(g.p(6, 18), g.p(15, 6));
        painter.drawLine(g.p(10, 21), g.p(19, 9));
        painter.drawLine(g.p(15, 6), g.p(19, 9));
        painter.drawLine(g.p(3, 21), g.p(10, 21));
    } else if (name == QLatin1String("drop.halffull")) {
        QPainterPath drop(g.p(12, 3));
        drop.cubicTo(g.p(12, 3), g.p(5, 11), g.p(5, 15));
        drop.cubicTo(g.p(5, 19), g.p(8, 21), g.p(12, 21));
        drop.cubicTo(g.p(16, 21), g.p(19, 19), g.p(19, 15));
        drop.cubicTo(g.p(19, 11), g.p(12, 3), g.p(12, 3));
        painter.drawPath(drop);
        painter.save();
        // The clip keeps the right half of the grid, x from 12 to 24, so the whole drop can be
        // filled and only that half shows. The inner save and restore bring the earlier clip back.
        painter.setClipRect(g.r(12, 0, 12, 24));
        filled(drop);
        painter.restore();
    } else if (name == QLatin1String("crop")) {
        painter.drawPolyline(QPolygonF({g.p(7, 2), g.p(7, 17), g.p(22, 17)}));
        painter.drawPolyline(QPolygonF({g.p(2, 7), g.p(17, 7), g.p(17, 22)}));
    } else if (name == QLatin1String("rotate.left") || name == QLatin1String("rotate.right")) {
        turnArrow(painter, g, name == QLatin1String("rotate.right"));
    } else if (name.startsWith(QLatin1String("arrow.left.and.right"))) {
        // The name is matched by its beginning, as the tool bar passes a longer one. The upright
        // line is the mirror: an outlined triangle on its left, the same one filled on its right.
        painter.drawLine(g.p(12, 3), g.p(12, 21));
        painter.drawPolygon(QPolygonF({g.p(9, 7), g.p(3, 17), g.p(9, 17)}));
        // The path takes several statements to build, so a lambda makes it in place. Filling
        // closes the polygon by itself.
        filled([&] {
            QPainterPath path;
            path.addPolygon(QPolygonF({g.p(15, 7), g.p(21, 17), g.p(15, 17)}));
            return path;
        }());
    } else if (name.startsWith(QLatin1String("arrow.up.and.down"))) {
        // The same pair lying on its side, with the mirror line level.
        painter.drawLine(g.p(3, 12), g.p(21, 12));
        painter.drawPolygon(QPolygonF({g.p(7, 9), g.p(17, 3), g.p(17, 9)}));
        filled([&] {
            QPainterPath path;
            path.addPolygon(QPolygonF({g.p(7, 15), g.p(17, 21), g.p(17, 15)}));
            return path;
        }());
    } else if (name == QLatin1String("minus.magnifyingglass") ||
               name == QLatin1String("plus.magnifyingglass")) {
        painter.drawEllipse(g.r(3, 3, 14, 14));
        painter.drawLine(g.p(15, 15), g.p(21, 21));
        painter.drawLine(g.p(7, 10), g.p(13, 10));
        if (name.startsWith(QLatin1String("plus")))
            painter.drawLine(g.p(10, 7), g.p(10, 13));
    } else if (name == QLatin1String("lineweight")) {
        for (int i = 0; i < 3; ++i) {
            // Widths of 1.2, 2.4 and 3.6 units at heights 6, 12 and 18. The painter keeps its own
            // copy of the pen, so each new width must be set again.
            pen.setWidthF((1 + i) * 1.2 * g.unit);
            painter.setPen(pen);
            painter.drawLine(g.p(4, 6 + 6 * i), g.p(20, 6 + 6 * i));
        }
    } else if (name == QLatin1String("arrow.uturn.backward") ||
               name == QLatin1String("arrow.uturn.forward")) {
        // The forward arrow is the backward one mirrored, each x becoming 24 - x: 6 and 18, 15 and
        // 9. The half circle runs from height 9 to height 19, where the lower line takes over.
        const bool back = name.endsWith(QLatin1String("backward"));
        QPainterPath path(g.p(back ? 6 : 18, 9));
        path.lineTo(g.p(back ? 15 : 9, 9));
        path.arcTo(g.r(back ? 10 : 4, 9, 10, 10), 90, back ? -180 : 180);
        path.lineTo(g.p(back ? 9 : 15, 19));
        painter.drawPath(path);
        // The tip lies one unit beyond the start of the line; the point at 12 only gives the
        // direction.
        arrowHead(painter, g, g.p(back ? 5 : 19, 9), g.p(back ? 12 : 12, 9));
    } else if (name == QLatin1String("checkmark")) {
        painter.drawPolyline(QPolygonF({g.p(4, 13), g.p(9, 18), g.p(20, 6)}));
    } else if (name == QLatin1String("square.and.arrow.up")) {
        painter.drawPolyline(
            QPolygonF({g.p(8, 10), g.p(5, 10), g.p(5, 21), g.p(19, 21), g.p(19, 10), g.p(16, 10)}));
        painter.drawLine(g.p(12, 3), g.p(12, 15));
        arrowHead(painter, g, g.p(12, 3), g.p(12, 10));
    }
    // Undoes the pen, font and composition mode set by whichever branch ran.
    painter.restore();
}

} // namespace sw::EditorSymbols
