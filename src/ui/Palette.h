#pragma once

#include <QColor>
#include <QPalette>

namespace sw {

enum class ColorAppearance { Light, Dark };

enum class PaletteColor {
    surfaceBackground,
    surfaceRaised,
    surfaceElevated,
    surfaceBorder,
    textQuaternary,
    textTertiary,
    textSecondary,
    textStrong,
    textPrimary,
};

// The nine neutral greys every view of ours draws with. Each has one level for the dark and
// one for the light appearance; a view passes its own palette so that the theme, and a change
// of it, reaches every view without logic of its own. Safe from any thread.
class Palette
{
public:
    static constexpr int colorCount = 9;

    // The grey's white level, 0 (black) to 1 (white).
    static double whiteLevel(PaletteColor color, ColorAppearance appearance);
    static QColor color(PaletteColor color, ColorAppearance appearance);
    // Dark when the palette's window colour is dark; any other palette counts as light.
    static ColorAppearance appearanceOf(const QPalette &palette);
    // The colour with its alpha replaced.
    static QColor withAlpha(QColor color, qreal alpha)
    {
        color.setAlphaF(float(alpha));
        return color;
    }
    static QColor color(PaletteColor color, const QPalette &drawing)
    {
        return Palette::color(color, appearanceOf(drawing));
    }

    static QColor surfaceBackground(const QPalette &p)
    {
        return color(PaletteColor::surfaceBackground, p);
    }
    static QColor surfaceRaised(const QPalette &p) { return color(PaletteColor::surfaceRaised, p); }
    static QColor surfaceElevated(const QPalette &p)
    {
        return color(PaletteColor::surfaceElevated, p);
    }
    static QColor surfaceBorder(const QPalette &p) { return color(PaletteColor::surfaceBorder, p); }
    static QColor textQuaternary(const QPalette &p)
    {
        return color(PaletteColor::textQuaternary, p);
    }
    static QColor textTertiary(const QPalette &p) { return color(PaletteColor::textTertiary, p); }
    static QColor textSecondary(const QPalette &p) { return color(PaletteColor::textSecondary, p); }
    static QColor textStrong(const QPalette &p) { return color(PaletteColor::textStrong, p); }
    static QColor textPrimary(const QPalette &p) { return color(PaletteColor::textPrimary, p); }
};

} // namespace sw
