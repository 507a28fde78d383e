#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace sw {

// The symbols of the paste stack: the shared drawings, plus the few only the stack uses (list
// and grid toggles, order arrows, video, waveform, play). Main thread only.
namespace StackSymbol {
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
} // namespace StackSymbol

} // namespace sw
