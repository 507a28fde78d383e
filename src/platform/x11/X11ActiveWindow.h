#pragma once

#include "platform/ActiveWindow.h"

#include <memory>

namespace sw {

struct X11ActiveWindowSession;

// The active window of the X display. With an EWMH window manager it is _NET_ACTIVE_WINDOW and
// activation is a _NET_ACTIVE_WINDOW request (source indication 2, the current server time), which
// focus-stealing prevention lets through; without one it is the input focus, set directly.
// Uses a private connection to $DISPLAY, opened on first use, so reading the server time never
// competes with Qt for events. Without a display every answer is "none" and activate() does
// nothing. Main thread only.
class X11ActiveWindow : public ActiveWindow
{
public:
    X11ActiveWindow();
    ~X11ActiveWindow() override;

    std::optional<WindowId> activeWindow() const override;
    void activate(WindowId window) override;

private:
    X11ActiveWindowSession *session() const;

    mutable std::unique_ptr<X11ActiveWindowSession> m_session;
    mutable bool m_triedSession = false;
};

} // namespace sw
