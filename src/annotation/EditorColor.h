#pragma once

#include "ui/Palette.h"

#include <QColor>

#include <optional>

namespace sw {

// A colour of the editor's look: fixed (the accents, a chosen annotation colour) or one of the
// palette greys, which is looked up in the palette of the moment so that it follows a change of
// appearance while the editor is open; either at an opacity. A default one is "none".
class EditorColor
{
public:
    EditorColor() = default;
    EditorColor(const QColor &fixed, double opacity = 1);
    EditorColor(Qt::GlobalColor fixed, double opacity = 1);
    EditorColor(PaletteColor grey, double opacity = 1);

    bool isValid() const { return m_grey.has_value() || m_fixed.isValid(); }
    // The colour to draw with in this palette; invalid for none.
    QColor resolved(const QPalette &palette) const;

private:
    QColor m_fixed;
    std::optional<PaletteColor> m_grey;
    double m_opacity = 1;
};

} // namespace sw
