#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// Line drawings standing in for the system symbols our views name ("magnifyingglass", "pin",
// "gearshape"...). Drawn with the painter so they take any palette colour and size without
// image files. Main thread only (it paints).
class SymbolIcon
{
public:
    // Whether a drawing exists for the name.
    static bool has(const QString &name);
    // Draws the symbol centred in box, scaled to its shorter side, stroked and filled in color.
    // An unknown name draws nothing.
    static void paint(QPainter &painter, const QString &name, const QRectF &box,
                      const QColor &color);
};

} // namespace sw
