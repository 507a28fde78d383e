#pragma once

#include "platform/WindowServices.h"

namespace sw {

// Window states on the X display, asked of the window manager on Qt's own connection.
// All desktops: a _NET_WM_STATE_STICKY request, and _NET_WM_DESKTOP "all" for window managers
// without that state (on a window not yet shown, the properties Qt merges when it maps it).
// No-focus panels: Qt's flags, which clear the WM_HINTS input field. Keyboard grabs: X keyboard
// grabs on the window. Our windows: those made on Qt's connection (its id range) or naming this
// process in _NET_WM_PID. The screen may be captured whenever the display is an X server outside a
// Wayland session: any client may read the root window.
// Without an X connection (offscreen platform) the window calls do nothing, a grab fails and no
// window is ours. OpenGL widgets: only on an X display. Main thread only.
class X11WindowServices : public WindowServices
{
public:
    void setOnAllDesktops(QWindow *window) override;
    void setNoFocusPanel(QWidget *panel) override;
    bool grabKeyboard(QWindow *window) override;
    void releaseKeyboard(QWindow *window) override;
    bool isOwnWindow(WindowId window) const override;
    bool canCaptureScreen() const override;
    bool hostsOpenGLWidgets() const override;
};

} // namespace sw
