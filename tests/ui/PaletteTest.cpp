/*
 * Checks the grey palette in three ways: exact channel values for some colours, the order of
 * contrast within the surfaces and the texts, and the choice of dark or light from a widget's own
 * palette. The table fixes single levels, while the order test lets the others be tuned as long as
 * their ranking holds.
 */
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using C = PaletteColor;
constexpr auto Dark = ColorAppearance::Dark;
constexpr auto Light = ColorAppearance::Light;

TEST(PaletteTest, GreysHaveTheirLevelForEachAppearance)
{
    struct Row
    {
        PaletteColor color;
        ColorAppearance appearance;
        int grey; // 8-bit channel of the white level
    };
    const Row table[] = {
        {C::surfaceBackground, Dark, 28}, {C::surfaceBackground, Light, 250},
        {C::surfaceElevated, Dark, 51},   {C::surfaceElevated, Light, 229},
        {C::textQuaternary, Dark, 115},   {C::textQuaternary, Light, 163},
        {C::textPrimary, Dark, 245},      {C::textPrimary, Light, 10},
    };
    for (const Row &row : table) {
        const QColor c = Palette::color(row.color, row.appearance);
        // rgb() reports full opacity whatever the colour's alpha is, so the alpha is checked
        // separately below.
        EXPECT_EQ(c.rgb(), qRgb(row.grey, row.grey, row.grey))
            << int(row.color) << (row.appearance == Dark ? " dark" : " light");
        EXPECT_EQ(c.alpha(), 255);
    }
}

TEST(PaletteTest, SurfacesStepAwayAndTextLosesContrastInOrder)
{
    const PaletteColor surfaces[] = {C::surfaceBackground, C::surfaceRaised, C::surfaceElevated,
                                     C::surfaceBorder};
    const PaletteColor texts[] = {C::textPrimary, C::textStrong, C::textSecondary, C::textTertiary,
                                  C::textQuaternary};
    for (ColorAppearance a : {Dark, Light}) {
        const double background = Palette::whiteLevel(C::surfaceBackground, a);
        // The distance is absolute because surfaces grow lighter in the dark appearance and darker
        // in the light one. In 8-bit levels the elevated surface is 51 - 28 = 23 away in the dark
        // and 250 - 229 = 21 in the light.
        const auto distance = [&](PaletteColor c) {
            return std::abs(Palette::whiteLevel(c, a) - background);
        };
        // The first surface is the background itself at distance 0, so the first pass requires the
        // raised surface to differ from it.
        for (int i = 1; i < 4; ++i)
            EXPECT_LT(distance(surfaces[i - 1]), distance(surfaces[i]));
        for (int i = 1; i < 5; ++i)
            EXPECT_GT(distance(texts[i - 1]), distance(texts[i]));
    }
}

TEST(PaletteTest, ViewsResolveGreysFromTheirOwnPalette)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 34));
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    // A mid grey window still resolves to one side; lightness decides.
    QPalette mid;
    mid.setColor(QPalette::Window, QColor(140, 140, 140));

    EXPECT_EQ(Palette::appearanceOf(dark), Dark);
    EXPECT_EQ(Palette::appearanceOf(light), Light);
    EXPECT_EQ(Palette::appearanceOf(mid), Light);
    EXPECT_EQ(Palette::textPrimary(dark), Palette::color(C::textPrimary, Dark));
    EXPECT_EQ(Palette::surfaceBorder(light), Palette::color(C::surfaceBorder, Light));
}

} // namespace
} // namespace sw
