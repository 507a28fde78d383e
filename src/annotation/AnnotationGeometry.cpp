/*
 * Turns marks stored as fractions of the picture into shapes inside a frame, the rectangle the
 * picture occupies, and works out what a point there touches. Hit tests and handle positions first
 * map the stored points into the frame and then measure in its units, so the queried point must be
 * in those units too. Text and badge extents come from the same helpers in both, which keeps hit
 * areas and handles in agreement. Nothing here keeps state between calls.
 */
#include "annotation/AnnotationGeometry.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/AnnotationState.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace sw::AnnotationGeometry {

// Inverse of viewPoint, without clamping, so a point left of the frame gives a negative x. With a
// frame at (100, 50) sized 200 by 100, (150, 100) becomes (0.25, 0.5).
QPointF normalizedPoint(QPointF v, const QRectF &frame)
{
    // The negated comparison refuses a NaN size as well as zero and negative ones, before anything
    // is divided by it.
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return {0, 0};
    return {(v.x() - frame.left()) / frame.width(), (v.y() - frame.top()) / frame.height()};
}

QPointF viewPoint(QPointF p, const QRectF &frame)
{
    return {frame.left() + p.x() * frame.width(), frame.top() + p.y() * frame.height()};
}

double sizeScale(const QRectF &frame)
{
    // Only the width counts: a frame 1000 wide gives 2, so a stroke of 3 becomes 6 whatever the
    // height.
    return frame.width() / 500.0;
}

double badgeRadius(double strokeWidth, double scale)
{
    // The floor of 14 is not scaled: stroke 3 at scale 1 gives 12 and is raised to 14, while
    // stroke 5 gives 20.
    return std::max(14.0, 4 * strokeWidth * scale);
}

double distanceToSegment(QPointF q, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double dd = QPointF::dotProduct(d, d);
    // When both ends coincide there is no direction to project on, and the division below would be
    // by zero.
    if (dd == 0)
        return std::hypot(q.x() - a.x(), q.y() - a.y());
    // Clamping keeps the nearest point between the ends. For a segment from (0, 0) to (10, 0), the
    // point (13, 4) gives t = 1.3, cut to 1, so the distance is 5 from the end and not 4 from the
    // endless line.
    const double t = std::clamp(QPointF::dotProduct(q - a, d) / dd, 0.0, 1.0);
    const QPointF nearest = a + t * d;
    return std::hypot(q.x() - nearest.x(), q.y() - nearest.y());
}

// The corners may come in any order, as after a drag up or left: (8, 2) and (3, 6) give left 3,
// top 2, width 5, height 4.
QRectF box(QPointF p0, QPointF p1)
{
    return QRectF(std::min(p0.x(), p1.x()), std::min(p0.y(), p1.y()), std::abs(p1.x() - p0.x()),
                  std::abs(p1.y() - p0.y()));
}

// The right and bottom edges are outside, unlike with QRectF::contains, so a rectangle of zero
// width or height holds no point.
bool liesIn(QPointF q, const QRectF &rect)
{
    return q.x() >= rect.left() && q.x() < rect.right() && q.y() >= rect.top() &&
           q.y() < rect.bottom();
}

QSizeF textSize(const Annotation &annotation, double scale)
{
    if (annotation.textContent.isEmpty())
        return {};
    const QFontMetricsF metrics(AnnotationFonts::textFont(annotation.fontSize * scale));
    // Without a word-wrap flag the empty rectangle does not narrow the text; lines break only
    // where the text itself does.
    return metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, annotation.textContent)
        .size();
}

QRectF textBounds(const Annotation &annotation, const QRectF &frame)
{
    if (annotation.points.isEmpty())
        return {};
    const QSizeF size = textSize(annotation, sizeScale(frame));
    // The minimum of 30 by 20 is in frame units, so empty or tiny text still leaves an area to hit
    // and a handle away from its origin.
    return QRectF(viewPoint(annotation.points[0], frame),
                  QSizeF(std::max(30.0, size.width()), std::max(20.0, size.height())));
}

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QList<QPointF> mapped(const Annotation &annotation, const QRectF &frame)
{
    QList<QPointF> points;
    points.reserve(annotation.points.size());
    for (const QPointF &p : annotation.points)
        points.append(viewPoint(p, frame));
    return points;
}

// Needs at least one point, since the first one seeds all four limits; handlePositions calls it
// only with two or more.
QRectF boundsOf(const QList<QPointF> &points)
{
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

} // namespace

bool hitTest(const Annotation &annotation, QPointF q, const QRectF &frame)
{
    const QList<QPointF> p = mapped(annotation, frame);
    switch (annotation.tool) {
    case AnnotationTool::pencil:
    case AnnotationTool::highlighter:
        // Measured to the recorded points themselves, not to the segments between them.
        return p.size() >= 2 && std::any_of(p.begin(), p.end(), [&](QPointF point) {
                   return distance(point, q) < hitTolerance;
               });
    case AnnotationTool::line:
    case AnnotationTool::arrow:
        return p.size() >= 2 && distanceToSegment(q, p[0], p[1]) < hitTolerance;
    case AnnotationTool::text:
        return !p.isEmpty() &&
               liesIn(q, textBounds(annotation, frame)
                             .adjusted(-hitTolerance, -hitTolerance, hitTolerance, hitTolerance));
    // The badge's own radius is the limit here, with no added tolerance.
    case AnnotationTool::stepCounter:
        return !p.isEmpty() &&
               distance(q, p[0]) < badgeRadius(annotation.strokeWidth, sizeScale(frame));
    // An ellipse is hit anywhere in its box, corners included, and all three are hit inside as
    // well as on the outline, whatever the fill mode.
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
    case AnnotationTool::blur:
        return p.size() >= 2 &&
               liesIn(q, box(p[0], p[1])
                             .adjusted(-hitTolerance, -hitTolerance, hitTolerance, hitTolerance));
    case AnnotationTool::select:
    case AnnotationTool::crop:
        break;
    }
    return false;
}

QList<std::pair<ResizeHandle, QPointF>> handlePositions(const Annotation &annotation,
                                                        const QRectF &frame)
{
    const QList<QPointF> p = mapped(annotation, frame);
    QList<std::pair<ResizeHandle, QPointF>> handles;
    switch (annotation.tool) {
    case AnnotationTool::pencil:
    case AnnotationTool::highlighter:
        if (p.size() >= 2) {
            const QRectF b = boundsOf(p);
            handles = {{ResizeHandle::topLeft, b.topLeft()},
                       {ResizeHandle::topRight, b.topRight()},
                       {ResizeHandle::bottomLeft, b.bottomLeft()},
                       {ResizeHandle::bottomRight, b.bottomRight()}};
        }
        break;
    case AnnotationTool::line:
    case AnnotationTool::arrow:
        if (p.size() >= 2)
            handles = {{ResizeHandle::startPoint, p[0]}, {ResizeHandle::endPoint, p[1]}};
        break;
    case AnnotationTool::text:
        if (!p.isEmpty())
            handles = {{ResizeHandle::textSize, textBounds(annotation, frame).bottomRight()}};
        break;
    case AnnotationTool::stepCounter:
        if (!p.isEmpty()) {
            const double r = badgeRadius(annotation.strokeWidth, sizeScale(frame));
            handles = {{ResizeHandle::stepRadius, QPointF(p[0].x() + r, p[0].y())}};
        }
        break;
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
    case AnnotationTool::blur:
        if (p.size() >= 2) {
            const QRectF b = box(p[0], p[1]);
            handles = {{ResizeHandle::topLeft, b.topLeft()},
                       {ResizeHandle::topRight, b.topRight()},
                       {ResizeHandle::bottomLeft, b.bottomLeft()},
                       {ResizeHandle::bottomRight, b.bottomRight()}};
            // Edge handles appear only when both sides exceed 30, so a 40 by 20 box keeps just its
            // corners.
            if (b.width() > 30 && b.height() > 30) {
                const QPointF c = b.center();
                handles.append({{ResizeHandle::topCenter, QPointF(c.x(), b.top())},
                                {ResizeHandle::bottomCenter, QPointF(c.x(), b.bottom())},
                                {ResizeHandle::leftCenter, QPointF(b.left(), c.y())},
                                {ResizeHandle::rightCenter, QPointF(b.right(), c.y())}});
            }
        }
        break;
    case AnnotationTool::select:
    case AnnotationTool::crop:
        break;
    }
    return handles;
}

std::optional<std::pair<QUuid, ResizeHandle>> handleAt(const AnnotationState &state, QPointF q,
                                                       const QRectF &frame, double radius)
{
    const auto selected = state.selectedAnnotationId();
    if (!selected)
        return std::nullopt;
    // The selected id may no longer belong to a mark, in which case there is no handle to find.
    const Annotation *annotation = state.find(*selected);
    if (!annotation)
        return std::nullopt;
    // The first handle in range wins, not the nearest, so the order set by handlePositions
    // matters: corners come before edge centres, and a line's start before its end.
    for (const auto &[handle, point] : handlePositions(*annotation, frame)) {
        if (distance(point, q) < radius)
            return std::make_pair(*selected, handle);
    }
    return std::nullopt;
}

std::optional<QUuid> topmostHit(const AnnotationList &annotations, QPointF q, const QRectF &frame)
{
    // Searched from the back, so where marks overlap the one later in the list is chosen.
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        if (hitTest(*it, q, frame))
            return it->id;
    }
    return std::nullopt;
}

QRectF fittedImageFrame(QSizeF image, QSizeF view, double factor)
{
    if (!(image.width() > 0) || !(image.height() > 0))
        return {};
    const double a = image.width() / image.height();
    const double b = view.height() > 0 ? view.width() / view.height() : 0;
    // The relatively wider image is limited by the view's width, otherwise by its height. A 200 by
    // 100 image in a 400 by 400 view has a = 2 and b = 1, giving 400 by 200; factor 0.5 then makes
    // it 200 by 100, centred at (100, 150).
    QSizeF fitted =
        a > b ? QSizeF(view.width(), view.width() / a) : QSizeF(view.height() * a, view.height());
    fitted *= factor;
    return QRectF(
        QPointF((view.width() - fitted.width()) * 0.5, (view.height() - fitted.height()) * 0.5),
        fitted);
}

QRectF selectionRect(QPointF start, QPointF end)
{
    return box(start, end);
}

QRectF normalizedCropRect(const QRectF &s, const QRectF &p)
{
    if (!(p.width() > 0) || !(p.height() > 0))
        return {};
    const double x0 = std::max(s.left(), p.left());
    const double y0 = std::max(s.top(), p.top());
    const double x1 = std::min(s.right(), p.right());
    const double y1 = std::min(s.bottom(), p.bottom());
    // If the two rectangles do not overlap, x1 - x0 or y1 - y0 is negative and becomes 0, an empty
    // crop. A selection from (50, 50) to (250, 150) over a picture at (100, 0) sized 200 by 200
    // gives x 0, y 0.25, width 0.75, height 0.5.
    const auto limit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return QRectF(limit((x0 - p.left()) / p.width()), limit((y0 - p.top()) / p.height()),
                  limit((x1 - x0) / p.width()), limit((y1 - y0) / p.height()));
}

} // namespace sw::AnnotationGeometry
