#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// Line drawings of the symbols the capture overlays and thumbnails name ("rectangle.dashed",
// "macwindow", "rectangle.inset.filled", "cursorarrow.click.2", "xmark"); other names go to the
// shared symbol drawings. Main thread only.
class CaptureSymbol
{
public:
    static void paint(QPainter &painter, const QString &name, const QRectF &box,
                      const QColor &color);
};

} // namespace sw
