#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace sw {

// Paints the part of a frozen desktop picture that one screen showed, over the whole of a
// capture overlay, with the overlays' light tint (black at 10 %) on top. Without a picture (the
// grab failed) the screen is drawn dark grey. Main thread only.
namespace FrozenScreen {

void paint(QPainter &painter, const QRect &target, const QImage &desktop, const QRect &screenFrame,
           qreal scale);

} // namespace FrozenScreen
} // namespace sw
