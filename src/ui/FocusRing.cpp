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
    painter.setPen(QPen(Palette::textSecondary(widget.palette()), 1));
    painter.drawRect(widget.rect().adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace sw
