#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace sw {

class KeyboardLayout;

// Whether the Qt key is a modifier or lock key: alone it never makes a shortcut or a command.
bool isModifierKey(int qtKey);

// The Carbon position of the key, from the event's native key code through the layout; none
// without a layout, for synthetic events (no native code) and for keys without a position.
std::optional<quint32> carbonKeyCodeByPosition(const QKeyEvent &event,
                                               const KeyboardLayout *layout);

} // namespace sw
