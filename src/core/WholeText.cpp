/*
 * Keeps the single sentence shown for a text that failed to load whole.
 */
#include "core/WholeText.h"

namespace sw {

QString WholeText::unreadableWhy()
{
    return QStringLiteral("This text could not be read whole from the disk: nothing was done.");
}

} // namespace sw
