#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// Line drawings of the editor's symbols (tools, picture buttons, zoom, fill modes), drawn like
// the shared symbols of ui/SymbolIcon, which serve the names they know. Main thread only.
namespace EditorSymbols {
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
} // namespace EditorSymbols

} // namespace sw
