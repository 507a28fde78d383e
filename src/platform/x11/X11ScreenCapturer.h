#pragma once

#include "platform/ScreenCapturer.h"

namespace sw {

// The desktop of the X display, read on Qt's own connection: grabs are GetImage requests on the
// root window (what the screen shows, with no compositor assumed); the windows come from the
// window manager's _NET_CLIENT_LIST_STACKING (else the root's children), each with the frame the
// window manager put around it. Windows of this process are left out. Without an X connection
// (offscreen platform) grabs fail and no window is listed. Main thread only.
class X11ScreenCapturer : public ScreenCapturer
{
public:
    ~X11ScreenCapturer() override { bringBackWindows(); }

    Grab grab(const QRect &area) override;
    QList<CapturableWindow> windows() override;
    void sync() override;
    // Redirects each window's frame off the screen (Composite, manual redirection), which is
    // refused while a compositing manager holds the screen.
    bool leaveOutWindows(const QList<quint32> &windows) override;
    void bringBackWindows() override;

private:
    QList<quint32> m_leftOut;
};

} // namespace sw
