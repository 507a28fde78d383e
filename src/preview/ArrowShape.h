#pragma once

#include <QPainterPath>
#include <QRectF>

namespace sw {

// The callout arrow under the preview card: a flat base along the top edge, concave flanks
// meeting in a tip at the bottom centre. Safe from any thread.
class ArrowShape
{
public:
    static constexpr double width = 20;
    static constexpr double height = 10;

    static QPainterPath path(const QRectF &rect);
    // The arrow's centre x in a strip of this width: the wanted x kept 16 points plus half the
    // arrow away from both sides; the left limit wins when the strip is too narrow.
    static double centerX(double wanted, double stripWidth);
};

} // namespace sw
