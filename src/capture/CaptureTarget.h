#pragma once

#include <QRect>
#include <QString>

class QScreen;

namespace sw {

// The screen a capture is about. Coordinates are Qt's: points (device-independent pixels) with
// the origin at the top-left corner of the desktop.
struct CaptureTarget
{
    // The screen's name (QScreen::name()), which tells whether it is still connected.
    QString screenName;
    QRect frame;
    // Device pixels per point.
    qreal scale = 1;

    static CaptureTarget fromScreen(const QScreen &screen);

    // The screen's top-left corner in desktop coordinates, in which window frames are given;
    // subtracting it places a window on the screen's own view.
    QPoint globalOrigin() const { return frame.topLeft(); }

    friend bool operator==(const CaptureTarget &, const CaptureTarget &) = default;
};

} // namespace sw
