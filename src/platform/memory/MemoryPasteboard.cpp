#include "platform/memory/MemoryPasteboard.h"

namespace sw {

void MemoryPasteboard::write(const PasteboardContent &content)
{
    m_content = content;
    ++m_changeCount;
    ++m_writes;
    Q_EMIT changed();
}

} // namespace sw
