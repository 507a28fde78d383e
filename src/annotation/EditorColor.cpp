/*
 * Holds a fixed colour or a palette grey and yields the one to draw with.
 */
#include "annotation/EditorColor.h"

namespace sw {

EditorColor::EditorColor(const QColor &fixed, double opacity)
    : m_fixed(fixed)
    , m_opacity(opacity)
{
}

// Lets Qt::white be passed where an EditorColor is expected; going through QColor would take two
// implicit conversions, which C++ does not chain.
EditorColor::EditorColor(Qt::GlobalColor fixed, double opacity)
    : EditorColor(QColor(fixed), opacity)
{
}

EditorColor::EditorColor(PaletteColor grey, double opacity)
    : m_grey(grey)
    , m_opacity(opacity)
{
}

QColor EditorColor::resolved(const QPalette &palette) const
{
    if (!isValid())
        return {};
    // A grey goes before the fixed colour, and the opacity multiplies the alpha the colour already
    // has.
    QColor color = m_grey ? Palette::color(*m_grey, palette) : m_fixed;
    color.setAlphaF(float(color.alphaF() * m_opacity));
    return color;
}

} // namespace sw
