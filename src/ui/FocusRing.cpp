#include "ui/FocusRing.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QWidget>

namespace sw {

bool hasKeyboardFocus(const QWidget &widget)
{
    const QWidget *window = widget.window();
    return widget.hasFocus() && window && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QWidget &widget)
{
    if (!hasKeyboardFocus(widget))
        return;
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A grey line and a background-coloured one inside it: one of the two stands out on any
    // control, a light button or a dark one (the chosen tool, Copy).
    painter.setPen(QPen(Palette::textSecondary(widget.palette()), 1));
    painter.drawRect(widget.rect().adjusted(1, 1, -2, -2));
    painter.setPen(QPen(Palette::surfaceBackground(widget.palette()), 1));
    painter.drawRect(widget.rect().adjusted(2, 2, -3, -3));
    painter.restore();
}

} // namespace sw
