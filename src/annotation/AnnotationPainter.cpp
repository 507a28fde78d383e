/*
 * Paints one annotation at a time: draw maps its normalised points into the frame, sets opacity
 * and smoothing, and lets drawMark pick the drawing code by tool. Stroke widths, fonts and badges
 * share one factor taken from the frame, so marks keep their proportions as the picture is zoomed.
 * The style set at construction decides size floors, fill opacity and whether blur regions and
 * selection marks appear. Painter state is saved and restored around each mark, and the selection
 * is painted last, on top.
 */
#include "annotation/AnnotationPainter.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/AnnotationGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sw {

namespace G = AnnotationGeometry;

namespace {

const QColor selectionBlue(0, 122, 255);
const QColor placeholderGray(142, 142, 147);

QPen strokePen(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    // Has an effect on miter joins only: corners stay pointed until the miter grows past ten pen
    // widths.
    pen.setMiterLimit(10);
    return pen;
}

// Needs at least one point, since the path starts at points[0]; the callers check for two.
QPainterPath polyline(const QList<QPointF> &points)
{
    QPainterPath path(points[0]);
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// Multiplies the colour's own alpha: 0.5 with factor 0.3 gives 0.15.
QColor withAlphaFactor(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

QColor AnnotationPainter::contrastingTextColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Pure green gives 0.587 and so black text, pure red 0.299 and white; exactly 0.5 gives white.
    // Alpha is not considered.
    const double luminance = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void AnnotationPainter::draw(QPainter &painter, const Annotation &annotation, const QRectF &frame,
                             bool isSelected, const QImage *blurImage) const
{
    // The text and badge branches of drawMark read p[0] without a check of their own, so an
    // annotation without points has to stop here.
    if (annotation.points.isEmpty())
        return;
    QList<QPointF> p;
    p.reserve(annotation.points.size());
    for (const QPointF &point : annotation.points)
        p.append(G::viewPoint(point, frame));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Multiplied into the opacity the caller has set: 0.5 on a painter already at 0.5 draws at
    // 0.25. Blur regions ignore the annotation's opacity.
    if (annotation.tool != AnnotationTool::blur)
        painter.setOpacity(painter.opacity() * annotation.opacity);
    drawMark(painter, annotation, p, frame, blurImage);
    painter.restore();
    // Comes after restore, so a faint annotation still gets an outline and handles at the caller's
    // opacity.
    if (isSelected && m_style == Style::canvas)
        drawSelection(painter, annotation, frame);
}

void AnnotationPainter::drawMark(QPainter &painter, const Annotation &a, const QList<QPointF> &p,
                                 const QRectF &frame, const QImage *blurImage) const
{
    // A frame 1000 wide gives k = 2, so a stroke width of 3 is drawn 6 wide.
    const double k = G::sizeScale(frame);
    const double width = a.strokeWidth * k;
    painter.setBrush(Qt::NoBrush);
    switch (a.tool) {
    case AnnotationTool::pencil:
        if (p.size() >= 2) {
            painter.setPen(strokePen(a.color, width, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(polyline(p));
        }
        break;
    case AnnotationTool::highlighter:
        if (p.size() >= 2) {
            // The whole stroke is one path painted once, so a translucent colour does not darken
            // where the stroke crosses itself.
            painter.setPen(strokePen(a.color, 3 * width, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(polyline(p));
        }
        break;
    case AnnotationTool::line:
    case AnnotationTool::arrow:
        if (p.size() >= 2) {
            painter.setPen(strokePen(a.color, width, Qt::RoundCap, Qt::MiterJoin));
            painter.drawLine(p[0], p[1]);
            if (a.tool == AnnotationTool::arrow)
                drawArrowHead(painter, a, p[0], p[1], k);
        }
        break;
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
        if (p.size() >= 2)
            drawShape(painter, a, G::box(p[0], p[1]), width);
        break;
    case AnnotationTool::text:
        if (!a.textContent.isEmpty()) {
            painter.setFont(AnnotationFonts::textFont(a.fontSize * k));
            painter.setPen(a.color);
            // Measured at the same scale k as the font set above; with different scales the
            // rectangle would not match the drawn text.
            const QSizeF size = G::textSize(a, k);
            painter.drawText(QRectF(p[0], size), Qt::AlignLeft | Qt::AlignTop, a.textContent);
        }
        break;
    case AnnotationTool::stepCounter:
        drawBadge(painter, a, p[0], k);
        break;
    case AnnotationTool::blur:
        if (p.size() >= 2 && m_style == Style::canvas)
            drawBlurRegion(painter, G::box(p[0], p[1]), frame, blurImage);
        break;
    case AnnotationTool::select:
    case AnnotationTool::crop:
        break;
    }
}

void AnnotationPainter::drawArrowHead(QPainter &painter, const Annotation &a, QPointF p0,
                                      QPointF p1, double k) const
{
    const double width = a.strokeWidth * k;
    const double minimum = m_style == Style::canvas ? 12 : 12 * k;
    // On the canvas the floor is 12 whatever the zoom: a width of 2 gives 12, a width of 5 gives
    // 20. Exported at k = 2, a stroke width of 2 is drawn 4 wide, and the floor of 24 beats 16.
    const double length = std::max(minimum, 4 * width);
    const double angle = std::atan2(p1.y() - p0.y(), p1.x() - p0.x());
    const double barb = std::numbers::pi / 6;
    // Each barb end lies back from the tip, 30 degrees to one side of the shaft. With p0 (0, 0),
    // p1 (100, 0) and length 12 the ends are about (89.6, 6) and (89.6, -6). If both points
    // coincide, atan2 gives 0 and the head points right.
    QPainterPath head(p1 - length * QPointF(std::cos(angle - barb), std::sin(angle - barb)));
    head.lineTo(p1);
    head.lineTo(p1 - length * QPointF(std::cos(angle + barb), std::sin(angle + barb)));
    const Qt::PenJoinStyle join = m_style == Style::canvas ? Qt::RoundJoin : Qt::MiterJoin;
    painter.setPen(strokePen(a.color, width, Qt::RoundCap, join));
    painter.drawPath(head);
}

void AnnotationPainter::drawShape(QPainter &painter, const Annotation &a, const QRectF &box,
                                  double width) const
{
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    if (a.tool == AnnotationTool::ellipse)
        shape.addEllipse(box);
    else
        shape.addRect(box);
    // The fill goes first so the outline lies over it. The pen is centred on the edge, so with
    // both modes the inner half of the outline covers the fill.
    if (a.fillMode != FillMode::stroke) {
        QColor fill = a.color;
        if (m_style == Style::canvas)
            fill = withAlphaFactor(fill, 0.3);
        else
            fill.setAlphaF(0.3f);
        painter.fillPath(shape, fill);
    }
    if (a.fillMode != FillMode::fill) {
        painter.setPen(strokePen(a.color, width, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(shape);
    }
}

void AnnotationPainter::drawBadge(QPainter &painter, const Annotation &a, QPointF center,
                                  double k) const
{
    const double width = a.strokeWidth * k;
    // For export the floor of 14 k applies to stroke widths below 3.5 at any scale: at k = 2,
    // stroke width 3 gives 28 and stroke width 5 gives 40.
    const double radius =
        m_style == Style::canvas ? G::badgeRadius(a.strokeWidth, k) : std::max(4 * width, 14 * k);
    painter.setPen(Qt::NoPen);
    painter.setBrush(a.color);
    painter.drawEllipse(center, radius, radius);
    // The font size follows the radius alone; a number with more digits is not set smaller.
    painter.setFont(AnnotationFonts::badgeFont(1.1 * radius));
    painter.setPen(contrastingTextColor(a.color));
    const QRectF square(center - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    painter.drawText(square, Qt::AlignCenter, QString::number(a.stepNumber));
}

void AnnotationPainter::drawBlurRegion(QPainter &painter, const QRectF &box, const QRectF &frame,
                                       const QImage *blurImage) const
{
    if (blurImage && !blurImage->isNull()) {
        // The blurred picture is stretched over the whole frame and clipped to the box, so its
        // pixels line up with the picture below. Restoring drops the clip before the outline is
        // drawn, which would otherwise lose its outer half.
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawImage(frame, *blurImage);
        painter.restore();
    } else {
        painter.fillRect(box, withAlphaFactor(placeholderGray, 0.3));
    }
    QPen outline = strokePen(QColor(255, 255, 255, 128), 1, Qt::FlatCap, Qt::MiterJoin);
    outline.setDashPattern({4, 3});
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

void AnnotationPainter::drawSelection(QPainter &painter, const Annotation &a,
                                      const QRectF &frame) const
{
    QList<QPointF> p;
    for (const QPointF &point : a.points)
        p.append(G::viewPoint(point, frame));
    QRectF outline;
    switch (a.tool) {
    case AnnotationTool::pencil:
    case AnnotationTool::highlighter:
        if (p.size() >= 2) {
            QRectF bounds(p[0], p[0]);
            for (const QPointF &point : p)
                bounds = bounds.united(QRectF(point, point));
            outline = bounds.adjusted(-4, -4, 4, 4);
        }
        break;
    case AnnotationTool::text:
        if (!p.isEmpty())
            outline = G::textBounds(a, frame).adjusted(-4, -4, 4, 4);
        break;
    case AnnotationTool::stepCounter:
        if (!p.isEmpty()) {
            const double r = G::badgeRadius(a.strokeWidth, G::sizeScale(frame)) + 2;
            outline = QRectF(p[0] - QPointF(r, r), QSizeF(2 * r, 2 * r));
        }
        break;
    default:
        // The margin of 4 gives even a flat line a visible box: from (10, 20) to (50, 20) the
        // outline is 48 by 8.
        if (p.size() >= 2)
            outline = G::box(p[0], p[1]).adjusted(-4, -4, 4, 4);
        break;
    }
    // An outline left null means the annotation has too few points, so handles are skipped too.
    if (outline.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashed = strokePen(selectionBlue, 1.5, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths; dividing by the width of 1.5 gives dashes 6 units long with
    // gaps of 3.
    dashed.setDashPattern({6 / 1.5, 3 / 1.5});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, 2, 2);
    // A fresh solid pen, so the handle circles are not dashed like the outline.
    painter.setPen(strokePen(selectionBlue, 1.5, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::white);
    for (const auto &[handle, point] : G::handlePositions(a, frame))
        painter.drawEllipse(point, 5, 5);
    painter.restore();
}

} // namespace sw
