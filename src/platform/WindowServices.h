#pragma once

#include <QtGlobal>

class QWidget;
class QWindow;

namespace sw {

// What our windows ask of the window system beyond Qt's own calls: their place on every desktop,
// panels that never take the focus, keyboard grabs for overlays, and telling our windows from
// other programs'. Feature code goes through this and never speaks a window-system protocol.
// Main thread only.
class WindowServices
{
public:
    // The window system's id of a top-level window (QWindow::winId() for our own).
    using WindowId = quint32;

    virtual ~WindowServices() = default;

    // Shows the window on every desktop. Creates the native window; before the window is shown
    // the request is in place when it maps.
    virtual void setOnAllDesktops(QWindow *window) = 0;
    // A panel that shows without being activated and never takes the keyboard focus (the paste
    // stack, a floating thumbnail). Call before showing it.
    virtual void setNoFocusPanel(QWidget *panel) = 0;
    // Sends every key to the window until released (capture overlays); false while the window is
    // not on screen yet or another program holds the keyboard. Each way an overlay ends must
    // release it.
    virtual bool grabKeyboard(QWindow *window) = 0;
    virtual void releaseKeyboard(QWindow *window) = 0;
    // Whether the window belongs to this process.
    virtual bool isOwnWindow(WindowId window) const = 0;
    // Whether this process may read the pixels of the screen, other programs' windows included.
    virtual bool canCaptureScreen() const = 0;
    // Whether our windows can hold an OpenGL widget (a real display; not the offscreen platform).
    virtual bool hostsOpenGLWidgets() const = 0;
};

} // namespace sw
