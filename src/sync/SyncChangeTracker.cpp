/*
 * Finds changed records by comparing signature maps. A key missing from the current map is dropped
 * without being reported, so deletions must reach the engine another way.
 */
#include "sync/SyncChangeTracker.h"

namespace sw {

QList<SyncKey> SyncChangeTracker::takeChangedKeys(const QHash<SyncKey, qint64> &current)
{
    QList<SyncKey> changed;
    for (auto it = current.begin(); it != current.end(); ++it) {
        const auto stored = signatures.constFind(it.key());
        if (stored == signatures.constEnd() || *stored != it.value())
            changed.append(it.key());
    }
    signatures = current;
    return changed;
}

void SyncChangeTracker::absorb(const QHash<SyncKey, qint64> &before,
                               const QHash<SyncKey, qint64> &after)
{
    // Only differences between the two maps are copied. A key with equal signatures on both sides
    // keeps its stored one, so an unpushed edit still shows up in takeChangedKeys.
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.constEnd() || *was != it.value())
            signatures.insert(it.key(), it.value());
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            signatures.remove(it.key());
    }
}

} // namespace sw
