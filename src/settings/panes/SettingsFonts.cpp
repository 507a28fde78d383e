/*
 * Derives a font from the system's default or fixed-pitch one, sized in pixels so that the
 * screen's DPI does not scale it.
 */
#include "settings/panes/SettingsFonts.h"

#include <QFontDatabase>

namespace sw {

QFont settingsFont(int points, QFont::Weight weight, bool monospaced, qreal tracking)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(points);
    font.setWeight(weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace sw
