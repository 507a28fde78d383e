#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace sw {

// Where floating thumbnails and the editor they open go, in Qt's top-left coordinates.
namespace FloatingOverlayLayout {

inline constexpr int Padding = 16;
inline constexpr int Spacing = 10;

// The cards stacked upward from the bottom-left corner of the visible frame, oldest lowest:
// Padding from the left and bottom edges, Spacing apart.
QList<QRect> stackedFrames(const QRect &visibleFrame, const QList<QSize> &cardSizes);
// Where a new card waits before sliding in: just below the visible frame.
QRect enteringFrame(const QRect &visibleFrame, const QSize &cardSize);
// The annotation editor's frame: at most 90 % × 85 % of the visible frame and 1000 × 750,
// centred on it; (100, 100, 800, 600) without a screen.
QRect editorFrame(const QRect *visibleFrame);

} // namespace FloatingOverlayLayout
} // namespace sw
