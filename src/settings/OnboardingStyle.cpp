/*
 * Serves the guide's colours and fonts from the application's current state. Each colour goes
 * through pick, which reads the application palette at that moment, and each font through sized,
 * which takes a base font and replaces its size and weight. Nothing is cached here, so a caller
 * that stores a result must ask again after a change of theme.
 */
#include "settings/OnboardingStyle.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace sw {

namespace {

// The application palette is what the theme setting installs (or the desktop's own).
QColor pick(PaletteColor color)
{
    return Palette::color(color, QApplication::palette());
}

QFont sized(QFont font, qreal size, QFont::Weight weight)
{
    // Rounds to whole pixels, 12.6 to 13, and stops at 1 because Qt rejects a pixel size of 0.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

} // namespace

bool OnboardingStyle::isDark()
{
    return Palette::appearanceOf(QApplication::palette()) == ColorAppearance::Dark;
}

QColor OnboardingStyle::surfaceBackground()
{
    return pick(PaletteColor::surfaceBackground);
}
QColor OnboardingStyle::surfaceRaised()
{
    return pick(PaletteColor::surfaceRaised);
}
QColor OnboardingStyle::surfaceElevated()
{
    return pick(PaletteColor::surfaceElevated);
}
QColor OnboardingStyle::surfaceBorder()
{
    return pick(PaletteColor::surfaceBorder);
}
QColor OnboardingStyle::textQuaternary()
{
    return pick(PaletteColor::textQuaternary);
}
QColor OnboardingStyle::textTertiary()
{
    return pick(PaletteColor::textTertiary);
}
QColor OnboardingStyle::textSecondary()
{
    return pick(PaletteColor::textSecondary);
}
QColor OnboardingStyle::textStrong()
{
    return pick(PaletteColor::textStrong);
}
QColor OnboardingStyle::textPrimary()
{
    return pick(PaletteColor::textPrimary);
}

QFont OnboardingStyle::font(qreal size, QFont::Weight weight)
{
    return sized(QApplication::font(), size, weight);
}

QFont OnboardingStyle::monospacedFont(qreal size, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size, weight);
}

bool OnboardingStyle::showsFocus(const QWidget *widget)
{
    // Qt sets this attribute on the window, not on the focused widget, once the keyboard has moved
    // the focus.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace sw
