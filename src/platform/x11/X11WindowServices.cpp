#include "platform/x11/X11WindowServices.h"

#include "platform/x11/XTestKeystrokePoster.h"
#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace sw {

namespace {

constexpr uint32_t StateAdd = 1;
constexpr uint32_t SourceApplication = 1;
constexpr uint32_t AllDesktops = 0xFFFFFFFF;

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

void X11WindowServices::setOnAllDesktops(QWindow *window)
{
    xcb_connection_t *c = qtConnection();
    if (!window || !c)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(c, "_NET_WM_STATE_STICKY");
    // Before mapping the property itself is the request (Qt keeps states it does not know when it
    // writes its own); afterwards only a message to the window manager changes it.
    // Some window managers (openbox) know only the desktop number "all" (0xFFFFFFFF).
    const xcb_atom_t wmDesktop = internAtom(c, "_NET_WM_DESKTOP");
    if (!window->isVisible()) {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, wmState, XCB_ATOM_ATOM, 32, 1, &sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &AllDesktops);
        xcb_flush(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    sendToWindowManager(c, root,
                        clientMessage(id, wmState, {StateAdd, sticky, 0, SourceApplication}));
    sendToWindowManager(c, root, clientMessage(id, wmDesktop, {AllDesktops, SourceApplication}));
    xcb_flush(c);
}

void X11WindowServices::setNoFocusPanel(QWidget *panel)
{
    if (!panel)
        return;
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

bool X11WindowServices::grabKeyboard(QWindow *window)
{
    xcb_connection_t *c = qtConnection();
    if (!window || !c || !window->isVisible())
        return false;
    const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, xcb_window_t(window->winId()), XCB_CURRENT_TIME,
                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void X11WindowServices::releaseKeyboard(QWindow *window)
{
    xcb_connection_t *c = qtConnection();
    if (!window || !c)
        return;
    // X keeps one keyboard grab per client, whichever window holds it.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

bool X11WindowServices::isOwnWindow(WindowId window) const
{
    xcb_connection_t *c = qtConnection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    if ((window & ~setup->resource_id_mask) == setup->resource_id_base)
        return true;
    // A window gone meanwhile gives an error, taken here so that it is not reported as an event.
    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        &error));
    std::free(error);
    return pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
           *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())) ==
               uint32_t(QCoreApplication::applicationPid());
}

bool X11WindowServices::canCaptureScreen() const
{
    // Under a Wayland session X clients read only Xwayland's own windows, not the screen.
    return isX11() && !XTestKeystrokePoster::isWaylandSession();
}

bool X11WindowServices::hostsOpenGLWidgets() const
{
    return isX11();
}

} // namespace sw
