#pragma once

#include "core/ClipboardItem.h"

#include "platform/IdKey.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <optional>

namespace sw {

// What an import's merge starts from: the history as it was at one version. Taking it costs
// nothing (the lists are shared, not copied), so the merge itself can run on a worker.
struct ImportBase
{
    quint64 version = 0;
    QList<ClipboardItem> history;
    QSet<QString> knownIdentifiers;
    // The ids of deletions that can still be undone, oldest first.
    QList<QUuid> pendingDeletions;
};

// A batch merged into a base: the whole new history and what the manager needs to swap it in.
struct ImportMerge
{
    quint64 baseVersion = 0;
    QList<QUuid> basePendingDeletions;
    // The history after the merge (the base's when nothing was added).
    QList<ClipboardItem> history;
    QSet<QString> knownIdentifiers;
    qsizetype added = 0;
    // Each incoming item that duplicated an entry's content -> that entry's id.
    IdHash<QUuid> idMap;
    // Incoming duplicates whose files belong to no entry once the merge is in.
    QList<ClipboardItem> orphanedDuplicates;
    // Added items whose id was an undoable deletion: that deletion is dropped.
    QList<QUuid> revivedDeletions;
};

// Merges a batch into the base as ClipboardManager::importItems does: ids already there are
// skipped, items whose identity key is known are mapped to the first entry with that key, the
// rest are added, and the whole list is sorted newest first (stably) when any was added.
// Linear in the history and the batch. Safe from any thread; nothing when cancel was raised
// (checked every few thousand items).
std::optional<ImportMerge> mergeImport(const ImportBase &base, const QList<ClipboardItem> &items,
                                       const std::atomic<bool> *cancel = nullptr);

} // namespace sw
