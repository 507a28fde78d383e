#pragma once

#include <QRectF>

class QPainter;

namespace sw {

// "250 x 120" under a selection, centred 20 points below it, white on black at 70 %.
// Main thread only.
class SelectionSizeLabel
{
public:
    static void paint(QPainter &painter, const QRectF &selection, qreal cornerRadius);
};

} // namespace sw
