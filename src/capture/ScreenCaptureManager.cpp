/*
 * Grabs the desktop once as a picture and cuts captures out of it. The static capture functions
 * convert their area to desktop points and meet in cut, which scales it to device pixels; the
 * asynchronous captureFullScreen first obtains its picture through freezeWithoutOwnWindows. That
 * method takes our windows out, waits, grabs, restores them and only then hands the picture on.
 * The window list goes the other way, from device pixels to points.
 */
#include "capture/ScreenCaptureManager.h"

#include "capture/ScreenCaptureError.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace sw {

namespace {

// Larger than any desktop: the capturer clips it to the desktop.
const QRect WholeDesktop(0, 0, 32767, 32767);

// Compares names against the current screen list because a target is kept as a value and its
// screen may have been unplugged since.
bool isConnected(const CaptureTarget &target)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [&target](const QScreen *s) { return s->name() == target.screenName; });
}

// fetchAvailableWindows divides by this, so a missing primary screen yields 1.0 and leaves the
// frames unscaled.
qreal desktopScale()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

} // namespace

ScreenCaptureManager::ScreenCaptureManager(ScreenCapturer &capturer, Scheduler &scheduler)
    : m_capturer(capturer)
    , m_scheduler(scheduler)
{
}

QScreen *ScreenCaptureManager::screenUnderMouse()
{
    const QPoint pointer = QCursor::pos();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(pointer))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

QSize ScreenCaptureManager::pixelSize(const QSizeF &points, qreal scale)
{
    // An area of 100.5 × 33 points at scale 1.5 is 150.75 × 49.5, hence 150 × 49 pixels.
    return QSize(int(std::trunc(points.width() * scale)), int(std::trunc(points.height() * scale)));
}

FrozenDesktop ScreenCaptureManager::freeze() const
{
    ScreenCapturer::Grab grab = m_capturer.grab(WholeDesktop);
    return {std::move(grab.image), std::move(grab.error)};
}

CaptureResult ScreenCaptureManager::cut(const FrozenDesktop &desktop, const QRectF &points,
                                        const CaptureTarget &target)
{
    // Checked before the picture's own error, so a vanished screen is reported as NoDisplay even
    // when the grab failed too.
    if (!isConnected(target))
        return {{}, ScreenCaptureError::noDisplay().asError()};
    // A grab error is passed on as it is; a null picture without an error becomes NoDisplay.
    if (desktop.error || desktop.image.isNull())
        return {{}, desktop.error ? desktop.error : ScreenCaptureError::noDisplay().asError()};
    const qreal scale = target.scale;
    // Floor and truncation differ left of or above the origin: -0.5 becomes -1 here, not 0. The
    // size is computed apart from the origin, so equally large areas give equally large pictures
    // wherever they lie.
    const QPoint origin(int(std::floor(points.x() * scale)), int(std::floor(points.y() * scale)));
    const QRect pixels(origin, pixelSize(points.size(), scale));
    // Catches areas that truncate to nothing, such as a width of 0.4 points at scale 2.
    if (pixels.isEmpty())
        return {{},
                ScreenCaptureError::captureFailed(
                    {QStringLiteral("ScreenCaptureError"), QStringLiteral("The area is empty.")})
                    .asError()};
    // Parts beyond the desktop come out black, as an uncovered screen would show them.
    QImage image;
    if (desktop.image.rect().contains(pixels)) {
        image = desktop.image.copy(pixels);
    } else {
        QImage filled(pixels.size(), QImage::Format_RGB32);
        filled.fill(Qt::black);
        QPainter painter(&filled);
        // Qt clips a source rectangle that sticks out and shifts the target to match: with pixels
        // starting at x = -100, the desktop's first column lands at x = 100 and the black fill
        // stays visible to its left.
        painter.drawImage(QPoint(0, 0), desktop.image, pixels);
        // Ended before the assignment so that the two images can share their pixels; Qt makes a
        // deep copy of an image that is still being painted on.
        painter.end();
        image = filled;
    }
    // Set last, so the cutting above works in plain device pixels. It changes no pixel, only the
    // logical size: 300 pixels at scale 1.5 count as 200 points.
    image.setDevicePixelRatio(scale);
    return {image, std::nullopt};
}

CaptureResult ScreenCaptureManager::captureRegion(const FrozenDesktop &desktop, const QRectF &rect,
                                                  const CaptureTarget &target)
{
    // The selection is relative to its screen, while cut expects points of the whole desktop.
    return cut(desktop, rect.translated(target.globalOrigin()), target);
}

CaptureResult ScreenCaptureManager::captureFullScreen(const FrozenDesktop &desktop,
                                                      const CaptureTarget &target)
{
    return cut(desktop, QRectF(target.frame), target);
}

CaptureResult ScreenCaptureManager::captureWindow(const FrozenDesktop &desktop,
                                                  const CapturableWindow &window,
                                                  const CaptureTarget &target)
{
    // The frame is already in desktop points, so it needs no translation, unlike a region.
    return cut(desktop, QRectF(window.frame), target);
}

void ScreenCaptureManager::captureFullScreen(const CaptureTarget &target, const QObject *context,
                                             std::function<void(CaptureResult)> done)
{
    freezeWithoutOwnWindows(context, [target, done = std::move(done)](FrozenDesktop desktop) {
        if (done)
            done(captureFullScreen(desktop, target));
    });
}

// Collects our visible windows, has the capturer leave them out or else hides them, and schedules
// a closure that grabs and undoes whichever of the two was done. The closure carries everything it
// needs by value and does not touch the manager.
void ScreenCaptureManager::freezeWithoutOwnWindows(const QObject *context,
                                                   std::function<void(FrozenDesktop)> done)
{
    QList<QPointer<QWidget>> shown;
    QList<quint32> ids;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen)) {
            shown.append(widget);
            // Unlike winId(), internalWinId() does not create a native window; it returns 0 for a
            // widget without one, which is then not listed.
            if (const WId id = widget->internalWinId())
                ids.append(quint32(id));
        }
    }
    ScreenCapturer *capturer = &m_capturer;
    if (shown.isEmpty()) {
        // Posted even though there is nothing to take out, so callers get done on a later turn in
        // both cases.
        m_scheduler.post(context, [capturer, done = std::move(done)] {
            ScreenCapturer::Grab whole = capturer->grab(WholeDesktop);
            if (done)
                done({std::move(whole.image), std::move(whole.error)});
        });
        return;
    }
    // Hiding is the last resort: it ends a dialog's modal loop (its answer lost) and lets an
    // overlay's keyboard grab go. Left out, our windows stay open and stay ours.
    const bool leftOut = m_capturer.leaveOutWindows(ids);
    QList<QPointer<QWidget>> hidden;
    if (!leftOut) {
        for (const QPointer<QWidget> &widget : std::as_const(shown)) {
            // A modal window (a dialog waiting for an answer) would be closed by hiding it.
            if (widget->isModal())
                continue;
            // Only windows hidden here are remembered, so the closure does not show a modal one
            // that was skipped.
            hidden.append(widget);
            widget->hide();
        }
    }
    // Runs even when the context is gone, so our windows always come back; only done is
    // dropped then.
    QPointer<const QObject> receiver(context);
    auto grab = [capturer, leftOut, hidden, receiver, done = std::move(done)] {
        capturer->sync();
        ScreenCapturer::Grab whole = capturer->grab(WholeDesktop);
        // Our windows return before done is called, so whatever done shows comes after them.
        if (leftOut)
            capturer->bringBackWindows();
        // The guarded pointers turn null for widgets destroyed during the wait, and those are
        // skipped.
        for (const QPointer<QWidget> &widget : hidden) {
            if (!widget)
                continue;
            // Coming back must not take the focus from the program the user works in.
            const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
            // Set just around show() and then put back, so the widget's own setting still governs
            // later shows.
            widget->setAttribute(Qt::WA_ShowWithoutActivating);
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        }
        if (receiver && done)
            done({std::move(whole.image), std::move(whole.error)});
    };
    m_capturer.sync();
    m_scheduler.after(RepaintWait, std::move(grab));
}

QList<CapturableWindow> ScreenCaptureManager::fetchAvailableWindows() const
{
    const qreal scale = desktopScale();
    QList<CapturableWindow> windows;
    for (CapturableWindow window : m_capturer.windows()) {
        const QRectF points(window.frame.x() / scale, window.frame.y() / scale,
                            window.frame.width() / scale, window.frame.height() / scale);
        // At scale 2 a frame at (200, 100) of 800 × 600 pixels becomes (100, 50) and 400 × 300
        // points. The size test follows the rounding, so a sliver that rounds to nothing is
        // dropped as well.
        window.frame = points.toRect();
        if (window.frame.width() > 0 && window.frame.height() > 0)
            windows.append(window);
    }
    return windows;
}

std::optional<qsizetype>
ScreenCaptureManager::windowUnderPoint(const QList<CapturableWindow> &windows, const QPointF &point)
{
    std::optional<qsizetype> chosen;
    qint64 chosenArea = 0;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QRect &frame = windows.at(i).frame;
        // Right and bottom edges are excluded: a frame from 0 to 100 holds 99.5 but not 100, so
        // two windows side by side do not both claim their common edge.
        const bool inside = point.x() >= frame.x() && point.x() < frame.x() + frame.width() &&
                            point.y() >= frame.y() && point.y() < frame.y() + frame.height();
        if (!inside)
            continue;
        const qint64 area = qint64(frame.width()) * frame.height();
        // A 400 × 300 dialog (120000) wins over the 1000 × 800 window (800000) around it,
        // whichever comes first in the list.
        if (!chosen || area < chosenArea) {
            chosen = i;
            chosenArea = area;
        }
    }
    return chosen;
}

} // namespace sw
