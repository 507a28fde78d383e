#pragma once

#include "core/ClipboardItem.h"
#include "core/HistoryStore.h"
#include "platform/memory/ManualScheduler.h"

namespace sw::test {

// While it lives, a history file of a few KiB loads in two steps (its newest items first), as a
// large one does in the program.
class SmallLoadSteps
{
public:
    SmallLoadSteps()
    {
        HistoryStore::inStepsFromBytes = 4096;
        HistoryStore::newestBytes = 2048;
    }
    ~SmallLoadSteps()
    {
        HistoryStore::inStepsFromBytes = m_from;
        HistoryStore::newestBytes = m_newest;
    }
    SmallLoadSteps(const SmallLoadSteps &) = delete;
    SmallLoadSteps &operator=(const SmallLoadSteps &) = delete;

private:
    const qint64 m_from = HistoryStore::inStepsFromBytes;
    const qint64 m_newest = HistoryStore::newestBytes;
};

// Writes a history of count texts, "item 0" the newest, large enough to load in two steps while
// a SmallLoadSteps lives.
inline void writeNumberedHistory(const QString &path, const RTFStore &rtf,
                                 ManualScheduler &scheduler, int count)
{
    HistoryStore store(path, rtf, scheduler, scheduler);
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.content = QStringLiteral("item %1").arg(i);
        item.timestamp = scheduler.now().addSecs(-i - 10);
        items.append(item);
    }
    store.saveNow(items);
}

} // namespace sw::test
