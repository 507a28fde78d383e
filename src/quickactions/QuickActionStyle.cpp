/*
 * Supplies the font and the colours that the quick-action widgets draw with.
 */
#include "quickactions/QuickActionStyle.h"

#include <QFontDatabase>

namespace sw::QuickActionStyle {

QFont font(int points, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // A pixel size keeps the text independent of the screen's logical DPI.
    f.setPixelSize(points);
    f.setWeight(weight);
    return f;
}

QColor primary(const QPalette &palette, double opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    // Scales the alpha the colour already has: 0.5 at opacity 0.08 gives 0.04.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor systemGrey()
{
    return QColor(142, 142, 147);
}

QColor systemRed()
{
    return QColor(255, 59, 48);
}

QColor systemGreen()
{
    return QColor(52, 199, 89);
}

QColor systemBlue()
{
    return QColor(0, 122, 255);
}

} // namespace sw::QuickActionStyle
