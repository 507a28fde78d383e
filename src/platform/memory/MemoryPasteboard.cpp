#include "platform/memory/MemoryPasteboard.h"

namespace sw {

void MemoryPasteboard::write(const PasteboardContent &content)
{
    ++m_writes;
    publish(content);
}

} // namespace sw
