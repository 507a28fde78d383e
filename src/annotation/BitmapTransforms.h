#pragma once

#include <QImage>

namespace sw {

// Quarter turns and mirrors of the edited picture, pixel exact. Null for a null picture.
// Safe from any thread.
namespace BitmapTransforms {
QImage rotatedClockwise(const QImage &image);
QImage rotatedCounterclockwise(const QImage &image);
QImage flippedHorizontally(const QImage &image);
QImage flippedVertically(const QImage &image);
} // namespace BitmapTransforms

} // namespace sw
