#include "preview/ArrowShape.h"

#include <algorithm>

namespace sw {

QPainterPath ArrowShape::path(const QRectF &r)
{
    // Qt's y grows downwards, so the base is at top() and the tip at bottom().
    const double d = 0.2 * r.width();
    const QPointF tip(r.center().x(), r.bottom());
    QPainterPath path(tip);
    path.quadTo(QPointF(r.center().x() - d, r.center().y()), r.topLeft());
    path.quadTo(r.topLeft(), QPointF(r.left() + 4, r.top()));
    path.lineTo(r.right() - 4, r.top());
    path.quadTo(r.topRight(), r.topRight());
    path.quadTo(QPointF(r.center().x() + d, r.center().y()), tip);
    path.closeSubpath();
    return path;
}

double ArrowShape::centerX(double wanted, double stripWidth)
{
    const double low = width / 2 + 16;
    const double high = stripWidth - width / 2 - 16;
    return std::max(low, std::min(wanted, high));
}

} // namespace sw
