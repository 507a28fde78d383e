#pragma once

#include "core/ClipboardItem.h"

#include <QDateTime>

namespace sw {

// A history entry waiting out its undo window: the entry as it was, where it stood (0 = newest)
// and when it was deleted. Its files stay until the record is purged.
struct DeletedItemRecord
{
    ClipboardItem item;
    qsizetype index = 0;
    QDateTime timestamp;
};

} // namespace sw
