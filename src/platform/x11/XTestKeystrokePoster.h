#pragma once

#include "platform/KeystrokePoster.h"

#include <QList>

namespace sw {

class X11KeyboardLayout;

// Keystrokes through the XTest extension on Qt's own connection. X has no per-program
// permission: posting is allowed when the server offers XTest and this is not a Wayland session,
// where XTest reaches only other X clients, not the window the user works in.
// Main thread only.
class XTestKeystrokePoster : public KeystrokePoster
{
public:
    explicit XTestKeystrokePoster(X11KeyboardLayout &layout);

    bool isTrusted() const override;
    void postPaste() override;
    void postKey(quint32 carbonKeyCode) override;

    // A Wayland session: XDG_SESSION_TYPE is "wayland" and WAYLAND_DISPLAY is set.
    static bool isWaylandSession();

private:
    // Presses the modifier keys and the key, releases them in reverse, with the keys the user holds
    // on Shift, Control, Alt, Super and the like released around it and pressed again afterwards.
    void postStroke(const QList<quint8> &modifierKeys, quint8 key);
    QList<quint8> heldModifierKeys() const;
    quint32 currentLayoutGroup() const;

    X11KeyboardLayout &m_layout;
    bool m_hasXTest = false;
};

} // namespace sw
