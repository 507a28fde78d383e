#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace sw {

// The pointer's crosshair over a whole capture overlay. Main thread only.
class CrosshairView
{
public:
    static void paint(QPainter &painter, const QPointF &position, const QSizeF &screenSize);
};

} // namespace sw
