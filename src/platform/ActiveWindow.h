#pragma once

#include <QtGlobal>

#include <optional>

namespace sw {

// The window that has the keyboard focus system-wide, and the means to hand focus back to it.
// The drawer reads it before it shows itself and returns focus to it on every hide, so that a
// posted paste lands where the user was typing. Main thread only.
class ActiveWindow
{
public:
    using WindowId = quint32;

    virtual ~ActiveWindow() = default;

    // The active window; none when nothing is active or there is no display.
    virtual std::optional<WindowId> activeWindow() const = 0;
    // Asks the window manager (or the server, without one) to give the window the focus.
    // Returns at once; the change is seen later through isActive().
    virtual void activate(WindowId window) = 0;
    bool isActive(WindowId window) const { return activeWindow() == window; }
};

} // namespace sw
