#pragma once

class QWindow;

namespace sw {

// Window-manager states Qt has no call for. Each asks the window manager through a _NET_WM_STATE
// request on Qt's own connection (on a window not yet shown, by setting the property Qt merges
// when it maps the window); without an X connection (offscreen platform) nothing happens.
// Main thread only.
namespace X11WindowStates {

// Shows the window on every desktop: _NET_WM_STATE_STICKY, and _NET_WM_DESKTOP "all" for window
// managers without that state. Creates the native window.
void setOnAllDesktops(QWindow *window);

} // namespace X11WindowStates

} // namespace sw
