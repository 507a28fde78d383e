#pragma once

#include "annotation/Annotation.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace sw {

class AnnotationState;

// Where annotations lie on a drawn picture: the mapping between canvas points and normalised
// points, hit tests, resize handles and the fitted and cropped rectangles. `frame` is the
// picture's rectangle in canvas coordinates (y downwards); sizes scale by frame width / 500.
// Safe from any thread (text measuring uses Qt's font database).
namespace AnnotationGeometry {

inline constexpr double hitTolerance = 10;
inline constexpr double handleHitRadius = 8;

QPointF normalizedPoint(QPointF canvasPoint, const QRectF &frame);
QPointF viewPoint(QPointF normalized, const QRectF &frame);
// Points per size unit: a stroke width s is drawn s × scale wide.
double sizeScale(const QRectF &frame);
// The drawn radius of a step badge on the canvas.
double badgeRadius(double strokeWidth, double scale);
double distanceToSegment(QPointF q, QPointF a, QPointF b);
// The box of two opposite corners, in either order.
QRectF box(QPointF p0, QPointF p1);
// Left and top edges belong to the rectangle, right and bottom ones do not.
bool liesIn(QPointF q, const QRectF &rect);

// The laid-out size of a text annotation's text at this scale, without minimum.
QSizeF textSize(const Annotation &annotation, double scale);
// At least 30 × 20, top-left at the annotation's point; empty without a point.
QRectF textBounds(const Annotation &annotation, const QRectF &frame);
bool hitTest(const Annotation &annotation, QPointF q, const QRectF &frame);
QList<std::pair<ResizeHandle, QPointF>> handlePositions(const Annotation &annotation,
                                                        const QRectF &frame);
// The handle of the selected annotation under q (corners before edge centres), if any.
std::optional<std::pair<QUuid, ResizeHandle>> handleAt(const AnnotationState &state, QPointF q,
                                                       const QRectF &frame,
                                                       double radius = handleHitRadius);
// The topmost annotation hit at q.
std::optional<QUuid> topmostHit(const AnnotationList &annotations, QPointF q, const QRectF &frame);

// The picture of `imageSize` fitted into `viewSize` keeping its aspect, scaled by `factor` and
// centred; empty for an empty picture.
QRectF fittedImageFrame(QSizeF imageSize, QSizeF viewSize, double factor);
// The crop selection spanned by two dragged points.
QRectF selectionRect(QPointF start, QPointF end);
// The selection cut to the picture and normalised to it, each value limited to 0..1.
QRectF normalizedCropRect(const QRectF &selection, const QRectF &picture);

} // namespace AnnotationGeometry
} // namespace sw
