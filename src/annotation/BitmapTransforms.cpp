/*
 * Turns and mirrors a picture through QImage, each call handing back a new image and leaving its
 * argument as it was.
 */
#include "annotation/BitmapTransforms.h"

#include <QTransform>

namespace sw::BitmapTransforms {

namespace {

QImage rotated(const QImage &image, int degrees)
{
    if (image.isNull())
        return {};
    // Qt turns by exact quarter turns without resampling.
    QImage result = image.transformed(QTransform().rotate(degrees));
    // A quarter turn swaps the axes, so the densities swap too: 4000 across by 2000 down becomes
    // 2000 by 4000, and the picture keeps its physical size.
    result.setDotsPerMeterX(image.dotsPerMeterY());
    result.setDotsPerMeterY(image.dotsPerMeterX());
    return result;
}

} // namespace

QImage rotatedClockwise(const QImage &image)
{
    return rotated(image, 90);
}

QImage rotatedCounterclockwise(const QImage &image)
{
    return rotated(image, -90);
}

QImage flippedHorizontally(const QImage &image)
{
    return image.isNull() ? QImage() : image.mirrored(true, false);
}

QImage flippedVertically(const QImage &image)
{
    return image.isNull() ? QImage() : image.mirrored(false, true);
}

} // namespace sw::BitmapTransforms
