/*
 * Draws a small set of named symbols as vector paths. The widget stores a name, a size and colour
 * functions and hands them to the static paint, which other widgets can also call with their own
 * painter. There the painter is moved and scaled so that the glyph fills a unit square, and the
 * coordinates and stroke widths are fractions of the glyph size.
 */
#include "settings/GuideSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace sw {

namespace {

// Paths are drawn in a unit square and scaled to the glyph.
QPainterPath checkmarkPath()
{
    QPainterPath path;
    path.moveTo(0.16, 0.54);
    path.lineTo(0.40, 0.78);
    path.lineTo(0.86, 0.24);
    return path;
}

QPainterPath paperclipPath()
{
    QPainterPath path;
    path.moveTo(0.42, 0.36);
    path.lineTo(0.42, 0.70);
    // Each arc begins where the line before it ends, or arcTo would add a joining line: this one
    // runs from (0.42, 0.70) through the bottom to (0.58, 0.70).
    path.arcTo(QRectF(0.42, 0.62, 0.16, 0.16), 180, 180);
    path.lineTo(0.58, 0.22);
    path.arcTo(QRectF(0.34, 0.10, 0.24, 0.24), 0, 180);
    path.lineTo(0.34, 0.76);
    path.arcTo(QRectF(0.34, 0.60, 0.32, 0.32), 180, 180);
    path.lineTo(0.66, 0.36);
    return path;
}

void strokeUnitPath(QPainter &p, const QPainterPath &path, qreal width, const QColor &color)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace

GuideSymbol::GuideSymbol(const QString &name, qreal glyphSize, OnboardingStyle::ColorFn color,
                         QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_glyphSize(glyphSize)
    , m_color(color)
{
    setFixedSize(sizeHint());
}

void GuideSymbol::setSymbol(const QString &name, OnboardingStyle::ColorFn color)
{
    m_name = name;
    m_color = color;
    update();
}

void GuideSymbol::setBackground(OnboardingStyle::ColorFn background)
{
    m_background = background;
    update();
}

QSize GuideSymbol::sizeHint() const
{
    const int side = int(std::ceil(m_glyphSize)) + 2;
    return {side, side};
}

void GuideSymbol::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background)
        p.fillRect(rect(), m_background());
    paint(p, QRectF(rect()), m_name, m_glyphSize, m_color ? m_color() : QColor());
}

void GuideSymbol::paint(QPainter &painter, const QRectF &box, const QString &name, qreal glyphSize,
                        const QColor &color)
{
    // Callers go on drawing with the same painter, as CheckboxRow does with its title, so the
    // scaling and antialiasing must not leak out.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(box.center().x() - glyphSize / 2, box.center().y() - glyphSize / 2,
                       glyphSize, glyphSize);
    painter.translate(glyph.topLeft());
    painter.scale(glyphSize, glyphSize);
    const qreal unit = 1.0 / glyphSize; // one device pixel in unit coordinates

    if (name == QLatin1String("checkmark")) {
        strokeUnitPath(painter, checkmarkPath(), 0.14, color);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, 1, 1));
        QPainterPathStroker stroker;
        stroker.setWidth(0.12);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QTransform inset;
        inset.translate(0.2, 0.2);
        inset.scale(0.6, 0.6);
        // Stroked after the inset, so the tick shrinks to 0.6 while its line stays 0.12 of the
        // glyph wide. The result is cut out of the disc, and whatever lies behind shows through.
        const QPainterPath tick = stroker.createStroke(inset.map(checkmarkPath()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(circle.subtracted(tick));
    } else if (name == QLatin1String("info.circle")) {
        // Keeps the line at least 1.2 pixels thick: at size 12 that gives 0.1, and above about
        // 13.3 the 0.09 is larger.
        const qreal w = qMax(0.09, 1.2 * unit);
        strokeUnitPath(
            painter,
            [w] {
                QPainterPath path;
                // Inset by half the stroke, so that the ring's outer edge touches the unit square
                // without crossing it.
                path.addEllipse(QRectF(w / 2, w / 2, 1 - w, 1 - w));
                path.moveTo(0.5, 0.46);
                path.lineTo(0.5, 0.74);
                return path;
            }(),
            w, color);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(0.5, 0.29), 0.07, 0.07);
    } else if (name == QLatin1String("lock.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(0.18, 0.44, 0.64, 0.50), 0.08, 0.08);
        QPainterPath shackle;
        shackle.moveTo(0.32, 0.46);
        shackle.lineTo(0.32, 0.30);
        shackle.arcTo(QRectF(0.32, 0.06, 0.36, 0.36), 180, -180);
        // Ends at 0.46, just inside the body that starts at 0.44, so no gap shows between them.
        shackle.lineTo(0.68, 0.46);
        strokeUnitPath(painter, shackle, 0.12, color);
    } else if (name == QLatin1String("paperclip")) {
        // Turns the clip about the centre of the square rather than its corner.
        painter.translate(0.5, 0.5);
        painter.rotate(40);
        painter.translate(-0.5, -0.5);
        strokeUnitPath(painter, paperclipPath(), qMax(0.075, 1.4 * unit), color);
    }
    painter.restore();
}

} // namespace sw
