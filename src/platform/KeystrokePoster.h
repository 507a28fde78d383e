#pragma once

#include <QtGlobal>

namespace sw {

// Types keystrokes into whatever window has the keyboard focus. Main thread only.
class KeystrokePoster
{
public:
    virtual ~KeystrokePoster() = default;

    // Whether this program may post keystrokes at all. Asking never prompts the user.
    virtual bool isTrusted() const = 0;
    // Types Ctrl+V: the key that gives "v" in the current layout, with Control, while keys the
    // user physically holds (Shift, Alt…) are released and afterwards held again.
    virtual void postPaste() = 0;
    // Presses and releases the key at a Carbon position, without modifiers.
    virtual void postKey(quint32 carbonKeyCode) = 0;
};

} // namespace sw
