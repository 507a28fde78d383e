#pragma once

#include "capture/CaptureTarget.h"
#include "capture/ScreenCaptureManager.h"
#include "capture/ScreenshotCaptureMode.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;

namespace sw {

class Announcer;

class FrameAnimation;
class Scheduler;
class ScreenshotCaptureOverlayView;
class WindowServices;

// The screenshot overlay's window over one screen: hosts the overlay view, owns the keyboard
// (Escape cancels, Tab switches the mode, Return or Space captures as a click would; its
// accessible name says the mode, so a screen reader hears each switch) and turns the view's result
// into one outcome for its owner: the image after a black flash that fades in 0.25 s, or a
// cancellation at once. Both callbacks are cleared before either is called. An override-redirect
// window holding the keyboard grab while shown; every ending releases it. Main thread only.
class ScreenshotCapturePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds FlashDuration{250};

    // desktop: the whole desktop frozen before the panel shows. The panel makes a capture
    // manager of its own over the capturer.
    ScreenshotCapturePanel(const CaptureTarget &target, FrozenDesktop desktop,
                           ScreenCapturer &capturer, Scheduler &scheduler, WindowServices *windows,
                           QWidget *parent = nullptr);
    ~ScreenshotCapturePanel() override;

    std::function<void(const QImage &)> onCapture;
    std::function<void()> onCancel;
    // A key the panel has no use for; true when it was taken (a global shortcut, which the
    // panel's keyboard grab keeps from reaching its own grab).
    std::function<bool(const QKeyEvent &)> onOtherKey;

    const CaptureTarget &target() const { return m_target; }
    ScreenshotCaptureOverlayView *overlay() const { return m_overlay; }
    bool isFlashing() const { return m_flashing; }
    // Tells a screen reader the mode a Tab or a click chose.
    Announcer *announcer() const { return m_announcer; }

    void setupContent();
    // Takes the keyboard once the window is on screen (tried again for a moment if it is not).
    void installKeyMonitor();
    void completeCapture(const QImage &image);
    void playFlash(std::function<void()> completion);
    void cancelCapture();
    // Releases the keyboard and closes the panel, which deletes itself later. Harmless twice.
    void teardown();

Q_SIGNALS:
    // Tab while the panel has the keyboard: the overlay moves to the next mode.
    void screenshotCaptureCycleMode();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tryGrabKeyboard(int attemptsLeft);
    void nameMode(ScreenshotCaptureMode mode);

    CaptureTarget m_target;
    FrozenDesktop m_desktop;
    Scheduler &m_scheduler;
    WindowServices *m_windows;
    std::unique_ptr<ScreenCaptureManager> m_captureManager;
    ScreenshotCaptureOverlayView *m_overlay = nullptr;
    Announcer *m_announcer = nullptr;
    FrameAnimation *m_fade = nullptr;
    bool m_flashing = false;
    bool m_keyboardGrabbed = false;
    bool m_tornDown = false;
};

} // namespace sw
