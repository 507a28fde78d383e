#pragma once

#include <QFont>

namespace sw {

// The fonts of the header tabs (Clipboard and pinboards), from the widget's own font.
inline QFont tabFont(const QFont &base, int pixels)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Medium);
    return font;
}

inline QFont tabTitleFont(const QFont &base)
{
    return tabFont(base, 13);
}

inline QFont tabCountFont(const QFont &base)
{
    return tabFont(base, 11);
}

} // namespace sw
