#pragma once

#include "platform/PasteboardContent.h"

#include <QObject>

namespace sw {

// The system clipboard as the history sees it: a change count that moves on every write by
// anyone, and the latest complete reading of the content. Reads never block.
// Main thread only, except where noted.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override = default;

    virtual qint64 changeCount() const = 0;
    // The latest snapshot; empty when the clipboard holds nothing readable.
    virtual PasteboardContent content() const = 0;
    // Replaces the clipboard with this content and moves the change count before returning,
    // so a caller can store the count and never capture its own write.
    virtual void write(const PasteboardContent &content) = 0;

Q_SIGNALS:
    // A new snapshot was published (the change count moved).
    void changed();
};

} // namespace sw
