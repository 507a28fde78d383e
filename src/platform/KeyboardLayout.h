#pragma once

#include <QtGlobal>

#include <optional>

namespace sw {

// Translates between the key codes the platform reports (an X key code on X11, which is also
// QKeyEvent::nativeScanCode()) and Carbon virtual key codes, the positions shortcuts are stored in.
class KeyboardLayout
{
public:
    virtual ~KeyboardLayout() = default;

    // The Carbon key code of a native key; none for a key without a Carbon position.
    virtual std::optional<quint32> carbonKeyCode(quint32 nativeKeyCode) const = 0;
    // The native key at a Carbon position; none when this keyboard has no such key.
    virtual std::optional<quint32> nativeKeyCode(quint32 carbonKeyCode) const = 0;
};

} // namespace sw
