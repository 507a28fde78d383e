#pragma once

#include "platform/PlatformError.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace sw {

// A top-level window of another program that a screenshot may show.
struct CapturableWindow
{
    // The window system's id of the program's window (not of its frame).
    quint32 id = 0;
    // Decorations included, in device pixels of the whole desktop (origin at its top-left
    // corner).
    QRect frame;
    QString title;
};

// The pixels of the desktop. Main thread only; every call may wait for one round trip to the
// display server.
class ScreenCapturer
{
public:
    struct Grab
    {
        // Device pixels, opaque; null when the pixels could not be read.
        QImage image;
        std::optional<PlatformError> error;
    };

    virtual ~ScreenCapturer() = default;

    // What the screen shows inside the area (device pixels of the whole desktop), clipped to the
    // desktop. Our own windows are not left out: callers hide them or grab before showing them.
    virtual Grab grab(const QRect &area) = 0;
    // Viewable top-level windows of other programs, bottom to top, desktop windows left out.
    virtual QList<CapturableWindow> windows() = 0;
    // Returns once the display server has carried out every request sent so far (a window
    // hidden before is off the screen, though others may not have repainted yet).
    virtual void sync() = 0;

    // Takes these windows of ours (top-level ids) off the screen without unmapping them: nothing
    // in the program notices (a dialog's modal loop goes on, a keyboard grab holds), and what
    // lies under them repaints as if they had gone. bringBackWindows() undoes it. False when the
    // display cannot do this (another program composites the screen); nothing changed then.
    virtual bool leaveOutWindows(const QList<quint32> &windows)
    {
        Q_UNUSED(windows);
        return false;
    }
    virtual void bringBackWindows() {}
};

} // namespace sw
