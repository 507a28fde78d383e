#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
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

} // namespace sw
