#include "annotation/ColorSwatch.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

ColorSwatch::ColorSwatch(const QColor &color, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    // The disc is 18 across; the ring lies 2.5 outside it.
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and chosen with Space; the chosen colour reads as the checked one.
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    setAutoExclusive(true);
    setAccessibleName(name);
    setToolTip(name);
}

void ColorSwatch::setChosen(bool chosen)
{
    if (isChecked() != chosen) {
        // A custom colour leaves no preset chosen, which exclusiveness would refuse.
        setAutoExclusive(false);
        setChecked(chosen);
        setAutoExclusive(true);
    }
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(center, 9, 9);
    QColor outline = Palette::textPrimary(palette());
    outline.setAlphaF(0.25f);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, 9, 9);
    if (m_chosen) {
        painter.setPen(QPen(Palette::textPrimary(palette()), 1.5));
        painter.drawEllipse(center, 11.5, 11.5);
    }
    paintFocusRing(painter, *this);
}

void ColorSwatch::nextCheckState()
{
    // The chosen colour comes back through setChosen().
}

} // namespace sw
