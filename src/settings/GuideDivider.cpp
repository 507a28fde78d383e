/*
 * Fixes only its thickness, at one pixel, leaving the length to the layout, and fetches its colour
 * at every paint.
 */
#include "settings/GuideDivider.h"

#include "settings/OnboardingStyle.h"

#include <QPainter>

namespace sw {

GuideDivider::GuideDivider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void GuideDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), OnboardingStyle::surfaceElevated());
}

} // namespace sw
