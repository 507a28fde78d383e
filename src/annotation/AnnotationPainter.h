#pragma once

#include "annotation/Annotation.h"

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace sw {

// Draws annotations with QPainter into `frame`, the picture's place in the painter's space
// (y downwards); sizes scale by frame width / 500. The canvas style shows blur regions (with
// the given blurred picture, else a grey box) and selection outlines with handles; the export
// style draws in picture pixels: minimum arrow heads and badges grow with the picture, fills
// take 30 % opacity instead of 30 % of the colour's own, and blur regions draw nothing (the
// blurred pixels are already in the picture). Main thread, or any thread for the export.
class AnnotationPainter
{
public:
    enum class Style { canvas, exported };

    explicit AnnotationPainter(Style style)
        : m_style(style)
    {
    }

    void draw(QPainter &painter, const Annotation &annotation, const QRectF &frame,
              bool isSelected = false, const QImage *blurImage = nullptr) const;
    // The selection outline and handle circles.
    void drawSelection(QPainter &painter, const Annotation &annotation, const QRectF &frame) const;

    // Black on light colours, white on dark ones (luminance above one half is light).
    static QColor contrastingTextColor(const QColor &color);

private:
    void drawMark(QPainter &painter, const Annotation &annotation, const QList<QPointF> &p,
                  const QRectF &frame, const QImage *blurImage) const;
    void drawArrowHead(QPainter &painter, const Annotation &annotation, QPointF p0, QPointF p1,
                       double k) const;
    void drawShape(QPainter &painter, const Annotation &annotation, const QRectF &box,
                   double width) const;
    void drawBadge(QPainter &painter, const Annotation &annotation, QPointF center, double k) const;
    void drawBlurRegion(QPainter &painter, const QRectF &box, const QRectF &frame,
                        const QImage *blurImage) const;

    Style m_style;
};

} // namespace sw
