#pragma once

#include "annotation/Annotation.h"

#include <QImage>
#include <QPointF>
#include <QRect>

namespace sw {

// Our own blur and pixelate filters on premultiplied ARGB pictures. The Gaussian blur takes
// its radius as the standard deviation and is approximated by three box blurs (exact enough
// to hide text, and its cost does not grow with the radius); pixels beyond the picture's
// edges repeat the edge. Pixelation paints each cell with the average of its pixels, cells
// aligned on a given centre. Pure functions, safe from any thread.
namespace BlurFilter {

// The whole picture filtered: blurred with `amount` as radius, or pixelated in cells of
// max(2, amount) pixels; null for a null picture.
QImage redactedImage(const QImage &image, BlurStyle style, double amount);

// Filters `region` of the picture in place; the pixels around it take part in the result.
void blurRegion(QImage &image, const QRect &region, double radius);
void pixelateRegion(QImage &image, const QRect &region, double cellSize, QPointF gridCenter);

// The blur annotations applied in list order, each on the result of the one before, in their
// two first points' box cut to the picture; other annotations and those with fewer than two
// points are skipped. Overlapping regions are filtered twice.
QImage compositeBlurRegions(const QImage &image, const AnnotationList &annotations);

// The pixel rectangle of a blur annotation on a picture of `size`, cut to the picture.
QRect regionOf(const Annotation &annotation, QSize size);

} // namespace BlurFilter
} // namespace sw
