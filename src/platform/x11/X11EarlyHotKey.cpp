#include "platform/x11/X11EarlyHotKey.h"

#include "platform/XkbKeyTable.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"

#include <QByteArray>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace sw {
namespace {

constexpr quint16 EarlyModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                      XCB_MOD_MASK_5;

} // namespace

bool X11EarlyHotKey::appliesTo(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // As Qt chooses: the last -platform argument, else the environment, else Wayland in a
    // Wayland session; the first of a list is tried first.
    QByteArray platform;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (platform.isEmpty())
        platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        return qgetenv("XDG_SESSION_TYPE") != "wayland" ||
               qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return platform.startsWith("xcb");
}

X11EarlyHotKey::X11EarlyHotKey(quint32 carbonKeyCode, quint32 carbonModifiers)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        close();
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        close();
        return;
    }
    m_root = screens.data->root;
    // The key table and modifiers as the program's hot keys read them on Qt's connection.
    if (!xkb_x11_setup_xkb_extension(
            m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        close();
        return;
    }
    const std::unique_ptr<XkbKeyTable> table = X11KeyboardLayout::readTable(m_connection);
    if (!table) {
        close();
        return;
    }
    const X11KeyboardLayout::ModifierMasks masks =
        X11KeyboardLayout::readModifierMasks(m_connection, *table);
    const auto combination =
        X11HotKeyService::combinationFor(*table, masks, carbonKeyCode, carbonModifiers);
    if (!combination) {
        close();
        return;
    }
    m_keycode = combination->keycode;
    m_modifiers = combination->modifiers;
    m_numLock = masks.numLock;
    std::array<xcb_void_cookie_t, 4> cookies;
    const auto variants = X11HotKeyService::lockVariants(m_modifiers, m_numLock);
    for (size_t i = 0; i < variants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 0, m_root, variants[i], m_keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool granted = true;
    for (size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookies[i]);
        // As the service decides: held by another program when the combination itself is.
        if (error && i == 0)
            granted = false;
        std::free(error);
    }
    // The service will find it refused too; closing drops whatever variants were granted.
    if (!granted)
        close();
}

X11EarlyHotKey::~X11EarlyHotKey()
{
    close();
}

void X11EarlyHotKey::close()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

bool X11EarlyHotKey::handOver(const std::function<void()> &grabAgain)
{
    if (!m_connection) {
        grabAgain();
        return false;
    }
    for (const quint16 modifiers : X11HotKeyService::lockVariants(m_modifiers, m_numLock))
        xcb_ungrab_key(m_connection, m_keycode, m_root, modifiers);
    // The reply comes after the server let go, and after every press it sent here before.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    grabAgain();
    bool pressed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            // Only the grab sends keys here; while it is active (the key still down), every
            // key is, and only the combination counts.
            if (press->detail == m_keycode &&
                (press->state & EarlyModifierBits & ~m_numLock) == m_modifiers)
                pressed = true;
        }
        std::free(event);
    }
    close();
    return pressed;
}

} // namespace sw
