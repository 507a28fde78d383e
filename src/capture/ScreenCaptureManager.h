#pragma once

#include "capture/CaptureTarget.h"
#include "platform/ScreenCapturer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

class QScreen;

namespace sw {

class Scheduler;

// A captured picture (device pixels, its device-pixel ratio the screen's scale), or why there
// is none.
struct CaptureResult
{
    QImage image;
    std::optional<PlatformError> error;

    bool succeeded() const { return !error && !image.isNull(); }
};

// The whole desktop as it was at one moment. Overlays take it before they show, paint it under
// their tint and cut their captures from it, so our own windows are never in a capture.
struct FrozenDesktop
{
    // Device pixels of the whole desktop; null when the grab failed.
    QImage image;
    std::optional<PlatformError> error;
};

// The one place that turns screen contents into pictures. Holds no state between calls; any
// number of instances may exist. Our own windows never appear in what it returns. Main thread
// only.
class ScreenCaptureManager
{
public:
    // Grabs without an overlay wait this long after hiding our windows, for the others to repaint
    // what they covered (two frames).
    static constexpr std::chrono::milliseconds RepaintWait{34};

    // Both outlive the manager.
    ScreenCaptureManager(ScreenCapturer &capturer, Scheduler &scheduler);

    // The first screen (in Qt's order) holding the pointer, else the primary screen, else none.
    static QScreen *screenUnderMouse();
    // The pixel size of an area of points: each side times the scale, truncated toward zero.
    static QSize pixelSize(const QSizeF &points, qreal scale);

    // Grabs the whole desktop now, our visible windows included.
    FrozenDesktop freeze() const;
    // Grabs the whole desktop without our windows: the visible ones are left out of the screen
    // (see ScreenCapturer::leaveOutWindows; where the display cannot, they are hidden, modal ones
    // excepted), the desktop is grabbed once the others have repainted, and ours come back
    // without taking the focus. done runs on a later turn unless context is gone (our windows
    // come back all the same). The capturer must outlive that turn. Overlays freeze this way
    // before they show.
    void freezeWithoutOwnWindows(const QObject *context, std::function<void(FrozenDesktop)> done);
    // A rectangle of the target's screen (points, origin at the screen's top-left corner).
    static CaptureResult captureRegion(const FrozenDesktop &desktop, const QRectF &rect,
                                       const CaptureTarget &target);
    static CaptureResult captureFullScreen(const FrozenDesktop &desktop,
                                           const CaptureTarget &target);
    // The whole window, also the parts on other screens; what covers it shows too.
    static CaptureResult captureWindow(const FrozenDesktop &desktop, const CapturableWindow &window,
                                       const CaptureTarget &target);
    // The target's screen now, without our windows (see freezeWithoutOwnWindows).
    void captureFullScreen(const CaptureTarget &target, const QObject *context,
                           std::function<void(CaptureResult)> done);

    // Other programs' windows that may be captured, bottom to top, frames in points of the
    // desktop; windows without width or height are left out.
    QList<CapturableWindow> fetchAvailableWindows() const;
    // Of the windows containing the point (desktop points), the one with the smallest area; the
    // first of equal ones. Stacking plays no part.
    static std::optional<qsizetype> windowUnderPoint(const QList<CapturableWindow> &windows,
                                                     const QPointF &point);

private:
    static CaptureResult cut(const FrozenDesktop &desktop, const QRectF &points,
                             const CaptureTarget &target);

    ScreenCapturer &m_capturer;
    Scheduler &m_scheduler;
};

} // namespace sw
