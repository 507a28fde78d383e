#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QUrl>

class QPainter;

namespace sw {

// The small symbols of cards, drawn with the painter so they look the same with any icon theme,
// and the desktop theme's icon of a file. Main thread only.
namespace CardSymbols {

// A picture frame with a mountain ("photo").
void paintPhoto(QPainter &painter, const QRectF &box, const QColor &color);
// A filled circle with a chain link cut out ("link.circle.fill").
void paintLinkCircle(QPainter &painter, const QRectF &box, const QColor &color,
                     const QColor &background);
// A triangle pointing right ("play.fill").
void paintPlay(QPainter &painter, const QRectF &box, const QColor &color);
// A circle with a play triangle ("play.circle.fill").
void paintPlayCircle(QPainter &painter, const QRectF &box, const QColor &circle,
                     const QColor &triangle);
// Five bars of varying height ("waveform"); `circled` puts them in a filled circle.
void paintWaveform(QPainter &painter, const QRectF &box, const QColor &color, bool circled = false);
// A sheet with a folded corner ("doc").
void paintDocument(QPainter &painter, const QRectF &box, const QColor &color);

// The theme's icon for the file's type; null when the theme has none.
QIcon fileIcon(const QUrl &url);

} // namespace CardSymbols
} // namespace sw
