/*
 * Reads and changes the active window over an X connection of its own, opened on first use by
 * session(). Both public operations first ask whether an EWMH window manager is running: if so
 * they go through _NET_ACTIVE_WINDOW, otherwise through the X input focus. activate() also fetches
 * the server's time, so that its request carries a real time stamp.
 */
#include "platform/x11/X11ActiveWindow.h"

#include "platform/x11/Xcb.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace sw {

namespace {

// EWMH asks pagers and other tools acting for the user to say so; window managers apply
// focus-stealing prevention only to applications (source 1).
constexpr uint32_t SourceIndicationPager = 2;

} // namespace

// Owns the connection and what was created on it; disconnecting also frees the time window.
// Because the connection is separate from Qt's, serverTime() can read and discard events without
// taking any from Qt.
struct X11ActiveWindowSession
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t timeWindow = XCB_WINDOW_NONE;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t timeProperty = XCB_ATOM_NONE;

    ~X11ActiveWindowSession()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    std::optional<xcb_window_t> windowProperty(xcb_window_t window, xcb_atom_t property) const
    {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    }

    // An EWMH window manager names its check window on the root and on that window itself.
    bool hasEwmhWindowManager() const
    {
        // The second look guards against a property left on the root by a window manager that has
        // gone: its check window no longer exists, so the read fails and the two differ.
        const auto check = windowProperty(root, supportingWmCheck);
        return check && *check != XCB_WINDOW_NONE &&
               windowProperty(*check, supportingWmCheck) == check;
    }

    // The server's current time: the time stamp of a property change on our own window.
    xcb_timestamp_t serverTime() const
    {
        // Appending zero bytes leaves the property as it is, yet the server still reports a
        // change, with its time.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, timeWindow, timeProperty,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        // The request has to leave the buffer first, or the wait below could be for an event
        // nobody has caused.
        xcb_flush(connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
            // The mask removes the bit that marks events sent by other clients.
            const bool notify = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            const xcb_timestamp_t time =
                notify && property->window == timeWindow ? property->time : XCB_CURRENT_TIME;
            std::free(event);
            if (time != XCB_CURRENT_TIME)
                return time;
        }
        return XCB_CURRENT_TIME; // the connection broke
    }
};

X11ActiveWindow::X11ActiveWindow() = default;

X11ActiveWindow::~X11ActiveWindow() = default;

X11ActiveWindowSession *X11ActiveWindow::session() const
{
    // A failed first try is remembered as well: later calls get null without connecting again.
    if (m_triedSession)
        return m_session.get();
    m_triedSession = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto s = std::make_unique<X11ActiveWindowSession>();
    int screenNumber = 0;
    s->connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() returns an object even when it fails, so the error has to be asked for.
    // Leaving early lets the session's destructor disconnect.
    if (!s->connection || xcb_connection_has_error(s->connection))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s->connection));
    // Steps to the screen the display name selects; its root is the one used from here on.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return nullptr;
    s->root = it.data->root;
    s->activeWindowAtom = internAtom(s->connection, "_NET_ACTIVE_WINDOW");
    s->supportingWmCheck = internAtom(s->connection, "_NET_SUPPORTING_WM_CHECK");
    s->timeProperty = internAtom(s->connection, "_STASHWELL_SERVER_TIME");
    s->timeWindow = xcb_generate_id(s->connection);
    // The values must stand in the order of the mask's bits: override-redirect first, then the
    // event mask. Without the property-change events serverTime() would wait in vain.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(s->connection, XCB_COPY_FROM_PARENT, s->timeWindow, s->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(s->connection);
    m_session = std::move(s);
    return m_session.get();
}

std::optional<ActiveWindow::WindowId> X11ActiveWindow::activeWindow() const
{
    X11ActiveWindowSession *s = session();
    if (!s)
        return std::nullopt;
    if (s->hasEwmhWindowManager()) {
        const auto active = s->windowProperty(s->root, s->activeWindowAtom);
        // With such a window manager, no active window is a final answer; the input focus is not
        // tried.
        if (!active || *active == XCB_WINDOW_NONE)
            return std::nullopt;
        return *active;
    }
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(s->connection, xcb_get_input_focus(s->connection), nullptr));
    // None, pointer-root and the root itself mean that no particular window has the focus.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == s->root)
        return std::nullopt;
    return focus->focus;
}

void X11ActiveWindow::activate(WindowId window)
{
    X11ActiveWindowSession *s = session();
    if (!s || window == XCB_WINDOW_NONE)
        return;
    const xcb_timestamp_t time = s->serverTime();
    if (s->hasEwmhWindowManager()) {
        sendToWindowManager(s->connection, s->root,
                            clientMessage(window, s->activeWindowAtom,
                                          {SourceIndicationPager, time, XCB_WINDOW_NONE}));
    } else {
        // The server ignores a focus request older than the last focus change, which is why a
        // fresh time is used. Should the window go away, the focus passes to its parent.
        xcb_set_input_focus(s->connection, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    xcb_flush(s->connection);
}

} // namespace sw
