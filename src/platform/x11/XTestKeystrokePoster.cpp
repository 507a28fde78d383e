#include "platform/x11/XTestKeystrokePoster.h"

#include "platform/KeyCodes.h"
#include "platform/XkbKeyTable.h"
#include "platform/x11/X11KeyboardLayout.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace sw {
namespace {

constexpr quint32 ControlCarbonKeyCode = 59;

void fake(xcb_connection_t *c, xcb_window_t root, quint8 type, quint8 key)
{
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, root, 0, 0, 0);
}

} // namespace

XTestKeystrokePoster::XTestKeystrokePoster(X11KeyboardLayout &layout)
    : m_layout(layout)
{
    if (xcb_connection_t *c = m_layout.connection()) {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_test_id);
        m_hasXTest = extension && extension->present;
    }
}

bool XTestKeystrokePoster::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool XTestKeystrokePoster::isTrusted() const
{
    return m_hasXTest && m_layout.isValid() && !isWaylandSession();
}

quint32 XTestKeystrokePoster::currentLayoutGroup() const
{
    const XkbKeyTable *table = m_layout.table();
    xcb_connection_t *c = m_layout.connection();
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (!table || device < 0)
        return 0;
    xkb_state *state = xkb_x11_state_new_from_device(table->keymap(), c, device);
    if (!state)
        return 0;
    const quint32 group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    return group;
}

QList<quint8> XTestKeystrokePoster::heldModifierKeys() const
{
    xcb_connection_t *c = m_layout.connection();
    QList<quint8> held;
    xcb_query_keymap_reply_t *down = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (down && mapping) {
        const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        const quint16 numLock = m_layout.modifierMasks().numLock;
        for (int modifier = 0; modifier < 8; ++modifier) {
            // Lock keys toggle on press; leave Caps Lock and Num Lock alone.
            if (modifier == 1 || (1u << modifier) == numLock)
                continue;
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t key = keys[modifier * perModifier + i];
                if (key != 0 && (down->keys[key / 8] & (1u << (key % 8))) && !held.contains(key))
                    held.append(key);
            }
        }
    }
    std::free(down);
    std::free(mapping);
    return held;
}

void XTestKeystrokePoster::postStroke(const QList<quint8> &modifierKeys, quint8 key)
{
    xcb_connection_t *c = m_layout.connection();
    const xcb_window_t root = m_layout.rootWindow();
    const QList<quint8> held = heldModifierKeys();
    for (const quint8 k : held)
        fake(c, root, XCB_KEY_RELEASE, k);
    for (const quint8 k : modifierKeys)
        fake(c, root, XCB_KEY_PRESS, k);
    fake(c, root, XCB_KEY_PRESS, key);
    fake(c, root, XCB_KEY_RELEASE, key);
    for (auto it = modifierKeys.crbegin(); it != modifierKeys.crend(); ++it)
        fake(c, root, XCB_KEY_RELEASE, *it);
    for (const quint8 k : held)
        fake(c, root, XCB_KEY_PRESS, k);
    xcb_flush(c);
}

void XTestKeystrokePoster::postPaste()
{
    const XkbKeyTable *table = m_layout.table();
    if (!m_hasXTest || !table)
        return;
    // Applications match Ctrl+V by the letter the key types, so use the key that gives "v" in
    // the layout in use (on Dvorak that is not the V position).
    auto v = table->nativeKeyCodeForKeysym(XKB_KEY_v, currentLayoutGroup());
    if (!v)
        v = table->nativeKeyCode(CarbonKey::V);
    auto control = table->nativeKeyCodeForKeysym(XKB_KEY_Control_L);
    if (!control)
        control = table->nativeKeyCode(ControlCarbonKeyCode);
    if (!v || !control || *v > 255 || *control > 255)
        return;
    postStroke({quint8(*control)}, quint8(*v));
}

void XTestKeystrokePoster::postKey(quint32 carbonKeyCode)
{
    const auto key = m_layout.nativeKeyCode(carbonKeyCode);
    if (!m_hasXTest || !key || *key > 255)
        return;
    postStroke({}, quint8(*key));
}

} // namespace sw
