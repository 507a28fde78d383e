/*
 * Builds two lookup tables from a keymap once and answers key code questions from them, while
 * keysym questions walk the keymap on each call. The tables are not inverses of each other:
 * several keys may lead to one Carbon code, which leads back to a single key. The keymap reference
 * taken in the constructor is held until the destructor, because the keysym queries still need it.
 */
#include "platform/XkbKeyTable.h"

#include "platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

namespace sw {

// Carbon codes run from 0 to 126.
constexpr quint32 CarbonKeyCodeCount = 127;

XkbKeyTable::XkbKeyTable(xkb_keymap *keymap)
    : m_keymap(xkb_keymap_ref(keymap))
{
    // Names first, so that an alias ("AC12" for "BKSL", "LMTA" for "LWIN") finds its key too and
    // the first name of a position decides which key a Carbon code stands for.
    for (quint32 code = 0; code < CarbonKeyCodeCount; ++code) {
        for (const QByteArray &name : xkbNamesForCarbonKeyCode(code)) {
            const xkb_keycode_t key = xkb_keymap_key_by_name(m_keymap, name.constData());
            if (key == XKB_KEYCODE_INVALID)
                continue;
            // The two directions are guarded separately: a later name of the same position cannot
            // change the key chosen for the code, but its key still gets its own way back to that
            // code.
            if (!m_nativeByCarbon.contains(code))
                m_nativeByCarbon.insert(code, key);
            if (!m_carbonByNative.contains(key))
                m_carbonByNative.insert(key, code);
        }
    }
    const xkb_keycode_t min = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(m_keymap);
    // The second pass covers keys that no name above reached. It fills only the native-to-Carbon
    // table, so the choices of the first pass stand. Stopping at the invalid code, the highest
    // value of the type, keeps the counter from wrapping to 0.
    for (xkb_keycode_t key = min; key <= max && key != XKB_KEYCODE_INVALID; ++key) {
        const char *name = xkb_keymap_key_get_name(m_keymap, key);
        if (!name || m_carbonByNative.contains(key))
            continue;
        if (const auto code = carbonKeyCodeForXkbName(name))
            m_carbonByNative.insert(key, *code);
    }
}

XkbKeyTable::~XkbKeyTable()
{
    xkb_keymap_unref(m_keymap);
}

std::unique_ptr<XkbKeyTable> XkbKeyTable::fromNames(const char *layout, const char *variant)
{
    // Ignores the XKB_DEFAULT_* environment variables, so the result does not vary with the user's
    // session settings.
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layout, variant, nullptr};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap holds its own reference to the context, so ours can go at once, whether or not
    // compiling worked.
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    auto table = std::make_unique<XkbKeyTable>(keymap);
    // The table took its own reference; dropping ours leaves it the only owner.
    xkb_keymap_unref(keymap);
    return table;
}

std::optional<quint32> XkbKeyTable::carbonKeyCode(quint32 nativeKeyCode) const
{
    const auto it = m_carbonByNative.constFind(nativeKeyCode);
    if (it == m_carbonByNative.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint32> XkbKeyTable::nativeKeyCode(quint32 carbonKeyCode) const
{
    const auto it = m_nativeByCarbon.constFind(carbonKeyCode);
    if (it == m_nativeByCarbon.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint32> XkbKeyTable::findKeysym(quint32 keysym, quint32 layout) const
{
    const xkb_keycode_t min = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(m_keymap);
    for (xkb_keycode_t key = min; key <= max && key != XKB_KEYCODE_INVALID; ++key) {
        // xkbcommon wraps a layout that is out of range back into the key's own range, so without
        // this test a key could match through a layout that was not asked for.
        if (layout >= xkb_keymap_num_layouts_for_key(m_keymap, key))
            continue;
        const xkb_keysym_t *syms = nullptr;
        // Level 0 is the key without Shift; a level may hold several keysyms, and one match is
        // enough.
        const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, 0, &syms);
        for (int i = 0; i < count; ++i) {
            if (syms[i] == keysym)
                return key;
        }
    }
    return std::nullopt;
}

std::optional<quint32> XkbKeyTable::nativeKeyCodeForKeysym(quint32 keysym, quint32 layout) const
{
    if (const auto key = findKeysym(keysym, layout))
        return key;
    // The fallback also finds keys with fewer layouts than the keymap: a key that has only layout
    // 0 is skipped when layout 1 is asked for, then found here with other = 0.
    const quint32 layouts = layoutCount();
    for (quint32 other = 0; other < layouts; ++other) {
        if (other == layout)
            continue;
        if (const auto key = findKeysym(keysym, other))
            return key;
    }
    return std::nullopt;
}

QList<quint32> XkbKeyTable::keysyms(quint32 nativeKeyCode) const
{
    QList<quint32> out;
    // A code outside the keymap has no layouts and gives an empty list.
    if (xkb_keymap_num_layouts_for_key(m_keymap, nativeKeyCode) == 0)
        return out;
    // Unshifted keysyms come first: the A key of a US layout gives a, then A. A level the key
    // lacks adds nothing.
    for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t *syms = nullptr;
        const int count =
            xkb_keymap_key_get_syms_by_level(m_keymap, nativeKeyCode, 0, level, &syms);
        for (int i = 0; i < count; ++i)
            out.append(syms[i]);
    }
    return out;
}

quint32 XkbKeyTable::layoutCount() const
{
    return xkb_keymap_num_layouts(m_keymap);
}

} // namespace sw
