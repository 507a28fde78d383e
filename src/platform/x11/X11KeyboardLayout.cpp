/*
 * Copies the X server's keymap and modifier mapping, read over Qt's connection, into a lookup
 * table and a set of modifier bits, and answers key code queries from them. The constructor loads
 * both once, then installs the object as a native event filter. The filter turns keymap
 * notifications into one queued reload(), which replaces the table, then the masks, then emits
 * changed(). If the constructor returns early there is no table and no filter, and lookups give
 * nullopt. The two static readers use no member state, so they work on whatever connection they
 * are given.
 */
#include "platform/x11/X11KeyboardLayout.h"

#include "platform/XkbKeyTable.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace sw {
namespace {

// The two XKB notifications that mean the key table may have changed (xcb/xkb.h's
// XCB_XKB_NEW_KEYBOARD_NOTIFY and XCB_XKB_MAP_NOTIFY; that header does not compile as C++).
constexpr quint8 XkbNewKeyboardNotify = 0;
constexpr quint8 XkbMapNotify = 1;

constexpr xkb_keysym_t AltKeysyms[] = {XKB_KEY_Alt_L, XKB_KEY_Alt_R};
constexpr xkb_keysym_t SuperKeysyms[] = {XKB_KEY_Super_L, XKB_KEY_Super_R};
constexpr xkb_keysym_t NumLockKeysyms[] = {XKB_KEY_Num_Lock};

// N is deduced from the array, so the one-entry and two-entry lists share this code.
template <size_t N> bool containsAny(const QList<quint32> &syms, const xkb_keysym_t (&wanted)[N])
{
    for (const xkb_keysym_t sym : wanted) {
        if (syms.contains(sym))
            return true;
    }
    return false;
}

} // namespace

X11KeyboardLayout::X11KeyboardLayout(QObject *parent)
    : QObject(parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // From here on an early return leaves m_connection set but m_xkbFirstEvent at -1, which keeps
    // reload() and the destructor from acting.
    if (screens.rem == 0)
        return;
    m_root = screens.data->root;

    // Qt has set XKB up on its connection and selected the keymap notifications; asking again
    // only tells us the event number.
    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(
            m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return;
    // Must be set before reload(), which does nothing while it is negative.
    m_xkbFirstEvent = firstEvent;
    reload();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyboardLayout::~X11KeyboardLayout()
{
    // A non-negative event number means the constructor ran to its end and installed the filter.
    // The application object may already be gone.
    if (m_xkbFirstEvent >= 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<quint32> X11KeyboardLayout::carbonKeyCode(quint32 nativeKeyCode) const
{
    return m_table ? m_table->carbonKeyCode(nativeKeyCode) : std::nullopt;
}

std::optional<quint32> X11KeyboardLayout::nativeKeyCode(quint32 carbonKeyCode) const
{
    return m_table ? m_table->nativeKeyCode(carbonKeyCode) : std::nullopt;
}

void X11KeyboardLayout::reload()
{
    if (!m_connection || m_xkbFirstEvent < 0)
        return;
    std::unique_ptr<XkbKeyTable> table = readTable(m_connection);
    // A keymap that cannot be read leaves the previous table in place.
    if (!table)
        return;
    m_table = std::move(table);
    // Needs the new table to find the keysyms. changed() comes last so that its receivers see
    // table and masks from the same reload.
    m_masks = readModifierMasks(m_connection, *m_table);
    Q_EMIT changed();
}

std::unique_ptr<XkbKeyTable> X11KeyboardLayout::readTable(xcb_connection_t *connection)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    // The id is -1 on failure, which ends in the null return below.
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap *keymap = device < 0 ? nullptr
                                    : xkb_x11_keymap_new_from_device(context, connection, device,
                                                                     XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap holds its own reference to the context, so this one can go already.
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    auto table = std::make_unique<XkbKeyTable>(keymap);
    xkb_keymap_unref(keymap);
    return table;
}

X11KeyboardLayout::ModifierMasks X11KeyboardLayout::readModifierMasks(xcb_connection_t *connection,
                                                                      const XkbKeyTable &table)
{
    ModifierMasks masks;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    // Without a reply all masks stay 0, the value that also means "on no modifier".
    if (!reply)
        return masks;
    const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // Modifier 0 is Shift, 1 Lock, 2 Control, 3 to 7 Mod1 to Mod5.
    for (int modifier = 3; modifier < 8; ++modifier) {
        // Modifier 3 (Mod1) gives 8, modifier 6 (Mod4) gives 64.
        const quint16 bit = quint16(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            // The key codes lie in one flat array, perModifier to a modifier: with 4 each, Mod4
            // has indices 24 to 27. Unused slots hold 0.
            const xcb_keycode_t key = keys[modifier * perModifier + i];
            if (key == 0)
                continue;
            const QList<quint32> syms = table.keysyms(key);
            // The first match wins: if Alt keys sit on both Mod1 and Mod4, alt stays 8.
            if (!masks.alt && containsAny(syms, AltKeysyms))
                masks.alt = bit;
            if (!masks.super && containsAny(syms, SuperKeysyms))
                masks.super = bit;
            if (!masks.numLock && containsAny(syms, NumLockKeysyms))
                masks.numLock = bit;
        }
    }
    // Frees the key code array too, as keys points into the reply.
    std::free(reply);
    return masks;
}

void X11KeyboardLayout::scheduleReload()
{
    // setxkbmap and friends send a burst of notifications; one reload answers them all.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reloading, so a notification arriving during reload() queues another
            // one.
            m_reloadPending = false;
            reload();
        },
        Qt::QueuedConnection);
}

bool X11KeyboardLayout::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client with SendEvent.
    const int type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        scheduleReload();
    } else if (type == m_xkbFirstEvent) {
        // The XKB event kind is the byte after the response type.
        const quint8 kind = reinterpret_cast<const quint8 *>(event)[1];
        if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
            scheduleReload();
    }
    // Qt keeps its own keymap up to date from the same events.
    return false;
}

} // namespace sw
