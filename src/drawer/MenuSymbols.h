#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// The symbols of the item context menu that the shared symbol drawings lack ("arrow.down.doc",
// "doc.plaintext", "doc.on.doc", "eye", "trash", "bolt.fill"); every other name is drawn by
// SymbolIcon. Same 24-point grid and strokes as SymbolIcon. Main thread only (it paints).
namespace MenuSymbols {

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

} // namespace MenuSymbols
} // namespace sw
