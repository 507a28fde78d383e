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

    qint64 changeCount() const override { return m_changeCount; }
    PasteboardContent content() const override { return m_content; }
    void write(const PasteboardContent &content) override;

    void simulateCopy(const PasteboardContent &content) { write(content); }
    int writeCount() const { return m_writes; }

private:
    PasteboardContent m_content;
    qint64 m_changeCount = 0;
    int m_writes = 0;
};

} // namespace sw
