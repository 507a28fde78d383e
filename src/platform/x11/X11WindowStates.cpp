#include "platform/x11/X11WindowStates.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sw::X11WindowStates {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

constexpr uint32_t StateAdd = 1;
constexpr uint32_t SourceApplication = 1;

} // namespace

void setOnAllDesktops(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 too, without a connection.
    if (!window || !x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *c = x11->connection();
    if (!c)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(c, "_NET_WM_STATE_STICKY");
    // Before mapping the property itself is the request (Qt keeps states it does not know when it
    // writes its own); afterwards only a message to the window manager changes it.
    // Some window managers (openbox) know only the desktop number "all" (0xFFFFFFFF).
    const xcb_atom_t wmDesktop = internAtom(c, "_NET_WM_DESKTOP");
    const uint32_t allDesktops = 0xFFFFFFFF;
    if (!window->isVisible()) {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, wmState, XCB_ATOM_ATOM, 32, 1, &sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
        xcb_flush(c);
        return;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = wmState;
    event.data.data32[0] = StateAdd;
    event.data.data32[1] = sticky;
    event.data.data32[3] = SourceApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_send_event(c, 0, root, mask, reinterpret_cast<const char *>(&event));
    std::memset(&event.data, 0, sizeof event.data);
    event.type = wmDesktop;
    event.data.data32[0] = allDesktops;
    event.data.data32[1] = SourceApplication;
    xcb_send_event(c, 0, root, mask, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

} // namespace sw::X11WindowStates
