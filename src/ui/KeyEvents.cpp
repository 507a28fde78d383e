/*
 * Tells modifier and lock keys from the rest and turns an event's native scan code into a Carbon
 * key code through the layout, so a key is known by its position, not by its character.
 */
#include "ui/KeyEvents.h"

#include "platform/KeyboardLayout.h"

#include <QKeyEvent>

namespace sw {

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

std::optional<quint32> carbonKeyCodeByPosition(const QKeyEvent &event, const KeyboardLayout *layout)
{
    if (!layout || event.nativeScanCode() == 0)
        return std::nullopt;
    return layout->carbonKeyCode(event.nativeScanCode());
}

} // namespace sw
