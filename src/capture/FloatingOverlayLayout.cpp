/*
 * Computes frames for the thumbnail cards and the editor by plain arithmetic on the visible frame,
 * keeping no state.
 */
#include "capture/FloatingOverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace sw::FloatingOverlayLayout {

QList<QRect> stackedFrames(const QRect &visibleFrame, const QList<QSize> &cardSizes)
{
    QList<QRect> frames;
    const int x = visibleFrame.left() + Padding;
    // The distance of the next card's bottom edge above the visible frame's bottom edge.
    int raised = Padding;
    // One past the last row, since QRect::bottom() is top + height - 1. For a frame 0 to 1000, two
    // cards 150 high get tops 834 and 674.
    const int bottom = visibleFrame.top() + visibleFrame.height();
    for (const QSize &size : cardSizes) {
        frames.append(QRect(x, bottom - raised - size.height(), size.width(), size.height()));
        raised += size.height() + Spacing;
    }
    return frames;
}

QRect enteringFrame(const QRect &visibleFrame, const QSize &cardSize)
{
    return QRect(QPoint(visibleFrame.left() + Padding, visibleFrame.top() + visibleFrame.height()),
                 cardSize);
}

QRect editorFrame(const QRect *visibleFrame)
{
    if (!visibleFrame)
        return QRect(100, 100, 800, 600);
    // Each side is limited by itself: 1920 × 1080 gives 1000 × 750, while 1000 × 800 gives 900 ×
    // 680.
    const double width = std::min(visibleFrame->width() * 0.9, 1000.0);
    const double height = std::min(visibleFrame->height() * 0.85, 750.0);
    const QPointF centre = QRectF(*visibleFrame).center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height).toRect();
}

} // namespace sw::FloatingOverlayLayout
