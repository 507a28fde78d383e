#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// The symbols of the settings window, drawn as lines like the shared symbol set, which they
// extend: the sidebar's ("circle.lefthalf.filled", "command", "viewfinder", "text.cursor",
// "lock", "archivebox", "info") and the window's controls ("xmark", "power",
// "arrow.counterclockwise", "minus", "app"). Any other name goes to the shared set.
// Main thread only.
class SettingsSymbol
{
public:
    static bool has(const QString &name);
    static void paint(QPainter &painter, const QString &name, const QRectF &box,
                      const QColor &color);
};

} // namespace sw
