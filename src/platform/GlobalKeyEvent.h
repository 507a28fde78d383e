#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace sw {

// A key pressed in another application, as a global monitor reports it.
struct GlobalKeyEvent
{
    // The key's Carbon position; none for a key without one.
    std::optional<quint32> keyCode;
    // What the key typed with the modifiers held (control characters included); empty for keys
    // that type nothing (modifiers, arrows, dead keys).
    QString text;
    // Ctrl, Alt, Meta (Super) and Shift as held when the key went down.
    Qt::KeyboardModifiers modifiers;
    // The number of key presses (modifier keys excepted) up to this one, in the server's order;
    // 0 where the monitor does not count.
    quint64 sequence = 0;
    // The window system's own key code and modifier state, to type the key again; 0 where unknown.
    quint32 nativeKeyCode = 0;
    quint32 nativeModifiers = 0;
    // The window system's time of the key (milliseconds, wrapping); 0 where unknown. A program
    // stamps the clipboard request a paste key makes with its key's time.
    quint32 time = 0;
    // The program the key went to (the active window's), as ClipboardRequest::client names it;
    // 0 where unknown.
    quint32 targetClient = 0;
    // The server's key repeat when the key went down (milliseconds): a held key repeats first
    // `repeatDelay` after it went down, then every `repeatInterval`. 0: unknown.
    quint32 repeatDelay = 0;
    quint32 repeatInterval = 0;

    bool hasModifier(Qt::KeyboardModifier modifier) const { return modifiers.testFlag(modifier); }
};

} // namespace sw
