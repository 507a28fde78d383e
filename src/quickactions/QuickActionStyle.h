#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace sw::QuickActionStyle {

// The system font at a size in points (one point is one pixel), optionally monospaced.
QFont font(int points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// The primary content colour (the palette's window text) at an opacity.
QColor primary(const QPalette &palette, double opacity = 1.0);

// Fixed colours of the channel sliders.
QColor systemGrey();
QColor systemRed();
QColor systemGreen();
QColor systemBlue();

} // namespace sw::QuickActionStyle
