/*
 * Counts the recorders that are listening and sends activeChanged() just when the count leaves
 * zero or returns to it.
 */
#include "ui/HotkeyRecording.h"

namespace sw {

HotkeyRecording &HotkeyRecording::instance()
{
    static HotkeyRecording recording;
    return recording;
}

void HotkeyRecording::begin()
{
    if (++m_listening == 1)
        Q_EMIT activeChanged(true);
}

void HotkeyRecording::end()
{
    if (m_listening == 0)
        return;
    if (--m_listening == 0)
        Q_EMIT activeChanged(false);
}

} // namespace sw
