/*
 * Paints a strip 1 high that stretches with its layout, taking its colour from the palette at each
 * paint so that it follows the theme.
 */
#include "settings/panes/SettingsDivider.h"

#include "ui/Palette.h"

#include <QPainter>

namespace sw {

SettingsDivider::SettingsDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceElevated(palette()));
}

} // namespace sw
