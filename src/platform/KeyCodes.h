#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <string_view>

namespace sw {

// Stored shortcuts and key tables speak Carbon virtual key codes: positions on a US-ANSI keyboard,
// whatever the layout prints on the key. On X11 a position is an XKB key name ("AC01" is the key
// right of Caps Lock), so this table between the two is the only place that knows both.

// Carbon modifier mask bits, as stored. Global hot keys map them one to one onto X modifiers:
// command ↔ Super, shift ↔ Shift, option ↔ Alt, control ↔ Ctrl.
namespace CarbonModifier {
constexpr quint32 Command = 256;
constexpr quint32 Shift = 512;
constexpr quint32 Option = 2048;
constexpr quint32 Control = 4096;
constexpr quint32 All = Command | Shift | Option | Control;
} // namespace CarbonModifier

// The Carbon key codes that code refers to by name.
namespace CarbonKey {
constexpr quint32 A = 0;
constexpr quint32 Z = 6;
constexpr quint32 C = 8;
constexpr quint32 V = 9;
constexpr quint32 Digit1 = 18;
constexpr quint32 Digit2 = 19;
constexpr quint32 Digit3 = 20;
constexpr quint32 Digit4 = 21;
constexpr quint32 Digit6 = 22;
constexpr quint32 Digit5 = 23;
constexpr quint32 Digit9 = 25;
constexpr quint32 Digit7 = 26;
constexpr quint32 Digit8 = 28;
constexpr quint32 Digit0 = 29;
constexpr quint32 Return = 36;
constexpr quint32 Slash = 44;
constexpr quint32 Tab = 48;
constexpr quint32 Space = 49;
constexpr quint32 Grave = 50;
constexpr quint32 Delete = 51;
constexpr quint32 Escape = 53;
constexpr quint32 RightCommand = 54;
constexpr quint32 Shift = 56;
constexpr quint32 Function = 63;
constexpr quint32 F5 = 96;
constexpr quint32 ForwardDelete = 117;
constexpr quint32 LeftArrow = 123;
constexpr quint32 RightArrow = 124;
constexpr quint32 DownArrow = 125;
constexpr quint32 UpArrow = 126;
} // namespace CarbonKey

// The Carbon key code of the key with this XKB name (aliases included), if it has one.
std::optional<quint32> carbonKeyCodeForXkbName(std::string_view name);

// Every XKB name of the key at this Carbon position, the usual one first; empty when the position
// has no key on a PC keyboard (Function, 63) or the code is unknown.
QList<QByteArray> xkbNamesForCarbonKeyCode(quint32 keyCode);

// Whether the key is Linux's Delete (forward delete, 117), which also acts wherever a key table
// names Delete (51, the Backspace position).
inline bool actsAsDelete(quint32 keyCode)
{
    return keyCode == CarbonKey::Delete || keyCode == CarbonKey::ForwardDelete;
}

} // namespace sw
