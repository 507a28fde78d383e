#pragma once

#include "platform/KeyboardLayout.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

struct xcb_connection_t;

namespace sw {

class XkbKeyTable;

// The X server's keyboard as seen on Qt's own connection: the key table between X key codes and
// Carbon positions, and which modifier bits Alt, Super and Num Lock are on. Rebuilt on the turn
// after the server reports a new keymap or modifier mapping; changed() tells when.
// Without an X connection (offscreen platform) it knows no keys.
// Main thread only.
class X11KeyboardLayout : public QObject, public KeyboardLayout, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // X modifier bits (the state field of key events).
    struct ModifierMasks
    {
        quint16 alt = 0;
        quint16 super = 0;
        quint16 numLock = 0;
    };

    explicit X11KeyboardLayout(QObject *parent = nullptr);
    ~X11KeyboardLayout() override;

    bool isValid() const { return m_table != nullptr; }
    xcb_connection_t *connection() const { return m_connection; }
    quint32 rootWindow() const { return m_root; }
    // Null without an X connection.
    const XkbKeyTable *table() const { return m_table.get(); }
    ModifierMasks modifierMasks() const { return m_masks; }

    std::optional<quint32> carbonKeyCode(quint32 nativeKeyCode) const override;
    std::optional<quint32> nativeKeyCode(quint32 carbonKeyCode) const override;

    // Reads the keymap and modifier mapping again now.
    void reload();

    // The server's keymap as the table for its core keyboard, on any connection (a connection of
    // the program's own before Qt's exists); null when the server has no XKB or no keyboard.
    static std::unique_ptr<XkbKeyTable> readTable(xcb_connection_t *connection);
    // Which modifier bits Alt, Super and Num Lock are on, the keys' names read from the table.
    static ModifierMasks readModifierMasks(xcb_connection_t *connection, const XkbKeyTable &table);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void changed();

private:
    void scheduleReload();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    int m_xkbFirstEvent = -1;
    std::unique_ptr<XkbKeyTable> m_table;
    ModifierMasks m_masks;
    bool m_reloadPending = false;
};

} // namespace sw
