#pragma once

#include "capture/RegionSelection.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace sw {

class CaptureHintBar;
class Scheduler;
class WindowServices;

// The text-capture overlay: covers one screen with the frozen picture of it under a light tint,
// takes one drag and reports the rectangle (points, origin at the screen's top-left corner) or a
// cancellation (Escape), exactly once: both callbacks are cleared before either is called. An
// override-redirect window holding the keyboard grab while shown; every ending releases it.
// Main thread only.
class ScreenCapturePanel : public QWidget
{
    Q_OBJECT
public:
    // The rectangle is reported this long after the panel has gone, so the screen under it has
    // repainted before anyone reads it.
    static constexpr std::chrono::milliseconds ReportDelay{300};

    // desktop: the frozen picture of the whole desktop (device pixels, scale per point).
    ScreenCapturePanel(const QRect &screenFrame, const QImage &desktop, qreal scale,
                       Scheduler &scheduler, WindowServices *windows, QWidget *parent = nullptr);
    ~ScreenCapturePanel() override;

    std::function<void(const QRectF &)> onCapture;
    std::function<void()> onCancel;
    // A key the panel has no use for; true when it was taken (a global shortcut, which the
    // panel's keyboard grab keeps from reaching its own grab).
    std::function<bool(const QKeyEvent &)> onOtherKey;

    QRect screenFrame() const { return m_screenFrame; }
    bool isKeyboardGrabbed() const { return m_keyboardGrabbed; }
    const RegionSelection &selection() const { return m_selection; }

    // Places the crosshair at the pointer.
    void setupContent();
    // Takes the keyboard once the window is on screen (tried again for a moment if it is not).
    void installKeyMonitor();
    void completeCapture(const QRectF &rect);
    void cancelCapture();
    // Releases the keyboard and closes the panel, which deletes itself later.
    void teardown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tryGrabKeyboard(int attemptsLeft);
    void placeHintBar();

    QRect m_screenFrame;
    QImage m_desktop;
    qreal m_scale;
    Scheduler &m_scheduler;
    WindowServices *m_windows;
    RegionSelection m_selection;
    CaptureHintBar *m_hintBar;
    bool m_keyboardGrabbed = false;
    bool m_tornDown = false;
};

} // namespace sw
