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

    void write(const PasteboardContent &content) override;

    void simulateCopy(const PasteboardContent &content) { write(content); }
    int writeCount() const { return m_writes; }

private:
    int m_writes = 0;
};

} // namespace sw
