/*
 * Turns a fixed table of grey levels into opaque colours, one set per appearance. whiteLevel()
 * reads the table directly, while color() hands out QColor values built from it on first use, so
 * drawing code does not convert levels each time. appearanceOf() decides which of the two sets a
 * given palette calls for.
 */
#include "ui/Palette.h"

#include <array>

namespace sw {

namespace {

struct Levels
{
    double dark;
    double light;
};

// In the order of PaletteColor.
constexpr std::array<Levels, Palette::colorCount> kLevels{{
    {0.11, 0.98},  // surfaceBackground
    {0.14, 0.96},  // surfaceRaised
    {0.2, 0.898},  // surfaceElevated
    {0.27, 0.831}, // surfaceBorder
    {0.45, 0.639}, // textQuaternary
    {0.6, 0.42},   // textTertiary
    {0.65, 0.322}, // textSecondary
    {0.74, 0.251}, // textStrong
    {0.96, 0.039}, // textPrimary
}};

struct Colors
{
    std::array<QColor, Palette::colorCount> dark;
    std::array<QColor, Palette::colorCount> light;
};

// Built once, on first use, and shared.
const Colors &colors()
{
    // Initialisation of a local static is thread-safe, so threads racing on the first use wait for
    // one finished set.
    static const Colors built = [] {
        Colors c;
        for (int i = 0; i < Palette::colorCount; ++i) {
            c.dark[i] = QColor::fromRgbF(kLevels[i].dark, kLevels[i].dark, kLevels[i].dark, 1.0);
            c.light[i] =
                QColor::fromRgbF(kLevels[i].light, kLevels[i].light, kLevels[i].light, 1.0);
        }
        return c;
    }();
    return built;
}

} // namespace

double Palette::whiteLevel(PaletteColor color, ColorAppearance appearance)
{
    // The enum value is the row number, unchecked: a new colour needs its row at the same position
    // and a higher colorCount.
    const Levels &levels = kLevels[static_cast<int>(color)];
    return appearance == ColorAppearance::Dark ? levels.dark : levels.light;
}

QColor Palette::color(PaletteColor color, ColorAppearance appearance)
{
    const Colors &c = colors();
    const int i = static_cast<int>(color);
    return appearance == ColorAppearance::Dark ? c.dark[i] : c.light[i];
}

ColorAppearance Palette::appearanceOf(const QPalette &palette)
{
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5
               ? ColorAppearance::Dark
               : ColorAppearance::Light;
}

} // namespace sw
