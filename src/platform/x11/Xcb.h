#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

// Small helpers over the xcb C API for the X11 backend; not part of the platform interfaces.
namespace sw {

// xcb hands replies, events and errors over as blocks from malloc(): the receiver frees them.
struct XcbFree
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// Qt's own connection; null on other platforms (the offscreen platform answers for X11 too,
// without a connection).
inline xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection()
                                                                          : nullptr;
}

// The atom of a name, made if the server does not know it yet; XCB_ATOM_NONE without a reply.
inline xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms of several names in one round trip, in the same order; XCB_ATOM_NONE where the
// server gave no reply.
inline QList<xcb_atom_t> internAtoms(xcb_connection_t *c, const QList<QByteArray> &names)
{
    QList<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const QByteArray &name : names)
        cookies.append(xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()));
    QList<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const xcb_intern_atom_cookie_t &cookie : cookies) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.append(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

// A client message with 32-bit words, about `window`; the words not given are 0.
inline xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type,
                                                std::initializer_list<uint32_t> words)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy_n(words.begin(), std::min<std::size_t>(words.size(), 5), event.data.data32);
    return event;
}

// Sends a request to the window manager, which hears the root's substructure (EWMH).
inline void sendToWindowManager(xcb_connection_t *c, xcb_window_t root,
                                const xcb_client_message_event_t &event)
{
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
}

} // namespace sw
