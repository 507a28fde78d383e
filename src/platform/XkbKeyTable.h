#pragma once

#include "platform/KeyboardLayout.h"

#include <QHash>
#include <QList>

#include <memory>

struct xkb_keymap;

namespace sw {

// One keymap's translation between its key codes and Carbon positions, made from the keymap's key
// names (aliases included). Immutable once made; safe to read from any thread.
class XkbKeyTable : public KeyboardLayout
{
public:
    // Keeps its own reference to the keymap.
    explicit XkbKeyTable(xkb_keymap *keymap);
    ~XkbKeyTable() override;
    XkbKeyTable(const XkbKeyTable &) = delete;
    XkbKeyTable &operator=(const XkbKeyTable &) = delete;

    // A keymap compiled from the system's XKB rules without an X server (tests, offscreen runs);
    // null when the XKB data files are missing or the layout is unknown.
    static std::unique_ptr<XkbKeyTable> fromNames(const char *layout = "us",
                                                  const char *variant = "");

    std::optional<quint32> carbonKeyCode(quint32 nativeKeyCode) const override;
    std::optional<quint32> nativeKeyCode(quint32 carbonKeyCode) const override;

    // The key that types the keysym without Shift in the given layout (group), else in any other
    // layout, lowest key code first.
    std::optional<quint32> nativeKeyCodeForKeysym(quint32 keysym, quint32 layout = 0) const;
    // The keysyms of a key on its first two shift levels in the first layout.
    QList<quint32> keysyms(quint32 nativeKeyCode) const;
    // How many layouts (groups) the keymap has.
    quint32 layoutCount() const;

    xkb_keymap *keymap() const { return m_keymap; }

private:
    std::optional<quint32> findKeysym(quint32 keysym, quint32 layout) const;

    xkb_keymap *m_keymap;
    QHash<quint32, quint32> m_carbonByNative;
    QHash<quint32, quint32> m_nativeByCarbon;
};

} // namespace sw
