/*
 * Turns pointer positions into a rectangle. The first dragTo fixes the anchor, later calls move
 * only the other end, and endDrag or clearDrag drops both points so that the next dragTo starts
 * afresh.
 */
#include "capture/RegionSelection.h"

#include <cmath>

namespace sw {

std::optional<QRectF> RegionSelection::selectionRect() const
{
    if (!dragStart || !dragCurrent)
        return std::nullopt;
    const QPointF &a = *dragStart;
    const QPointF &b = *dragCurrent;
    // Dragging from (50, 80) to (20, 100) gives origin (20, 80) and size 30 × 20.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

void RegionSelection::hover(const QPointF &point)
{
    if (!dragStart)
        mousePosition = point;
}

void RegionSelection::dragTo(const QPointF &point)
{
    if (!dragStart)
        dragStart = point;
    dragCurrent = point;
    mousePosition = point;
}

std::optional<QRectF> RegionSelection::endDrag()
{
    // Must be read before clearDrag, which resets the two points it is computed from.
    std::optional<QRectF> rect = selectionRect();
    clearDrag();
    if (rect && isReportable(*rect))
        return rect;
    return std::nullopt;
}

void RegionSelection::clearDrag()
{
    dragStart.reset();
    dragCurrent.reset();
}

bool RegionSelection::isReportable(const QRectF &rect)
{
    return rect.width() >= MinimumSide && rect.height() >= MinimumSide;
}

bool RegionSelection::isDrawn(const QRectF &rect)
{
    return rect.width() > MinimumSide && rect.height() > MinimumSide;
}

QString RegionSelection::sizeLabel(const QRectF &rect)
{
    return QStringLiteral("%1 x %2")
        .arg(qint64(std::trunc(rect.width())))
        .arg(qint64(std::trunc(rect.height())));
}

} // namespace sw
