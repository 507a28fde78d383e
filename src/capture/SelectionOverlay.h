#pragma once

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace sw {

// The dimmed surround of a selection, its white frame and corner squares. Main thread only.
class SelectionOverlay
{
public:
    static void paint(QPainter &painter, const QRectF &selection, const QSizeF &screenSize);
};

} // namespace sw
