#pragma once

#include "platform/Pasteboard.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// In-memory pasteboard for tests: simulateCopy() plays another application's copy.
class MemoryPasteboard : public Pasteboard
{
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;

    // Another program's copy.
    void simulateCopy(const PasteboardContent &content) { writeAsCopy(content); }
    int writeCount() const { return m_writes; }

protected:
    void writeContent(const PasteboardContent &content) override;

private:
    int m_writes = 0;
};

} // namespace sw
