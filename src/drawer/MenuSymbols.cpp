/*
 * Draws a menu symbol by looking up its name in a table of small drawing functions. paint() maps
 * the 24-point grid onto the requested box, sets pen and brush, and calls the function; names not
 * in the table go to SymbolIcon. The drawings rely on that setup: they use grid coordinates, and
 * outlines stay hollow because the brush starts empty. Those that need a filled shape set the
 * brush themselves, which the restore in paint() undoes.
 */
#include "drawer/MenuSymbols.h"

#include "ui/SymbolIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace sw::MenuSymbols {

namespace {

using Drawing = std::function<void(QPainter &)>;

// A sheet with a folded top-right corner, in the 24-point grid.
void sheet(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void arrowDownDoc(QPainter &p)
{
    sheet(p, QRectF(5, 2.5, 14, 19));
    p.drawLine(QPointF(12, 7), QPointF(12, 16));
    p.drawPolyline(QList<QPointF>{{8.5, 12.5}, {12, 16}, {15.5, 12.5}});
}

void docPlaintext(QPainter &p)
{
    sheet(p, QRectF(5, 2.5, 14, 19));
    for (qreal y : {9.0, 12.5, 16.0})
        p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
}

void docOnDoc(QPainter &p)
{
    // The rear sheet is an open line that stops short of the front one. Nothing is filled, so a
    // complete outline would show through the front sheet.
    p.drawPolyline(QList<QPointF>{{5, 17}, {3.5, 17}, {3.5, 2.5}, {14, 2.5}, {14, 4}});
    sheet(p, QRectF(8, 6.5, 12.5, 15));
}

void eye(QPainter &p)
{
    QPainterPath outline;
    outline.moveTo(2, 12);
    // A quadratic curve reaches only halfway to its control point: the upper lid peaks at y 6.5,
    // not 1, and the lower one at 17.5.
    outline.quadTo(12, 1, 22, 12);
    outline.quadTo(12, 23, 2, 12);
    p.drawPath(outline);
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void trash(QPainter &p)
{
    p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
    p.drawPolyline(QList<QPointF>{{9, 6}, {9, 3}, {15, 3}, {15, 6}});
    p.drawPolyline(QList<QPointF>{{5.5, 6}, {7, 21}, {17, 21}, {18.5, 6}});
    p.drawLine(QPointF(10, 10), QPointF(10.5, 17));
    p.drawLine(QPointF(14, 10), QPointF(13.5, 17));
}

void boltFill(QPainter &p)
{
    const QPolygonF bolt{{{14, 2}, {4.5, 13.5}, {11, 13.5}, {9.5, 22}, {19.5, 10}, {13, 10}}};
    p.setBrush(p.pen().color());
    p.drawPolygon(bolt);
}

const QHash<QString, Drawing> &drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("arrow.down.doc"), arrowDownDoc},
        {QStringLiteral("doc.plaintext"), docPlaintext},
        {QStringLiteral("doc.on.doc"), docOnDoc},
        {QStringLiteral("eye"), eye},
        {QStringLiteral("trash"), trash},
        {QStringLiteral("bolt.fill"), boltFill},
    };
    return table;
}

} // namespace

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const auto it = drawings().constFind(name);
    // This comes before the check for an empty box, so SymbolIcon receives such boxes too.
    if (it == drawings().constEnd()) {
        SymbolIcon::paint(painter, name, box, color);
        return;
    }
    if (box.isEmpty())
        return;
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the largest square that fits. A 32 by 16 box at the origin gives a side of 16, an
    // offset of (8, 0) and a scale of 2/3.
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 24, side / 24);
    // The width is in grid units and shrinks with the scale, so small symbols get a heavier pen:
    // at a side of 12, 2.4 becomes 1.2 pixels, where 1.8 would give only 0.9.
    painter.setPen(QPen(color, side < 16 ? 2.4 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    (*it)(painter);
    painter.restore();
}

} // namespace sw::MenuSymbols
