/*
 * Counts each content write before passing the content to publish().
 */
#include "platform/memory/MemoryPasteboard.h"

namespace sw {

void MemoryPasteboard::writeContent(const PasteboardContent &content)
{
    ++m_writes;
    publish(content);
}

} // namespace sw
