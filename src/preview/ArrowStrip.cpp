/*
 * Keeps the wanted x as it was given and limits it only in arrowRect(), at each painting, so the
 * arrow follows a change of the strip's width without another setArrowX().
 */
#include "preview/ArrowStrip.h"

#include "preview/ArrowShape.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

ArrowStrip::ArrowStrip(double arrowX, QWidget *parent)
    : QWidget(parent)
    , m_arrowX(arrowX)
{
    setFixedHeight(int(ArrowShape::height));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ArrowStrip::setArrowX(double x)
{
    m_arrowX = x;
    update();
}

QRectF ArrowStrip::arrowRect() const
{
    // In a strip 100 wide a wanted x of 5 becomes 26, which puts the rectangle at 16 to 36.
    const double centre = ArrowShape::centerX(m_arrowX, width());
    return QRectF(centre - ArrowShape::width / 2, 0, ArrowShape::width, ArrowShape::height);
}

void ArrowStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ArrowShape::path(arrowRect()), Palette::surfaceBorder(palette()));
}

} // namespace sw
