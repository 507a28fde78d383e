#pragma once

#include "core/ClipboardItem.h"
#include "core/HistoryStore.h"
#include "core/RTFStore.h"
#include "platform/memory/ManualScheduler.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace sw::bench {

// Writes a history of count short texts, newest first, into dataDir/history.json.
inline void writeTextHistory(const QString &dataDir, int count)
{
    ManualScheduler scheduler;
    RTFStore rtf(dataDir);
    HistoryStore store(dataDir + QStringLiteral("/history.json"), rtf, scheduler, scheduler);
    QList<ClipboardItem> items;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.timestamp = start.addSecs(count - i);
        item.content =
            QStringLiteral("Item %1: the quick brown fox jumps over the lazy dog").arg(i);
        items.append(item);
    }
    store.saveNow(items);
}

} // namespace sw::bench
