/*
 * Settles what remains when two machines changed the same clip, captured the same copy twice, or
 * edited one pinboard list. The functions are pure: they take both sides by reference, return new
 * values and leave applying and sending them to the caller.
 */
#include "sync/MergeRules.h"

#include "core/Uuid.h"
#include "platform/IdKey.h"

#include <QSet>

namespace sw {

SyncClip mergeClipVersions(const SyncClip &local, const SyncClip &remote)
{
    SyncClip merged = remote.modifiedAt >= local.modifiedAt ? remote : local;
    merged.lastUsedAt =
        remote.lastUsedAt >= local.lastUsedAt ? remote.lastUsedAt : local.lastUsedAt;
    merged.createdAt = remote.createdAt < local.createdAt ? remote.createdAt : local.createdAt;
    return merged;
}

// Both machines run this with local and remote swapped, so the choice rests on createdAt and id
// text, never on which side is local. A clip compared with itself gives nothing.
std::optional<std::pair<SyncClip, SyncClip>> detectDuplicateClips(const SyncClip &local,
                                                                  const SyncClip &remote)
{
    if (local.id == remote.id || local.contentHash != remote.contentHash ||
        local.type != remote.type || local.device == remote.device)
        return std::nullopt;
    bool keepLocal;
    if (local.createdAt == remote.createdAt)
        keepLocal = uuidString(local.id) < uuidString(remote.id);
    else
        keepLocal = local.createdAt < remote.createdAt;
    SyncClip kept = keepLocal ? local : remote;
    const SyncClip &dropped = keepLocal ? remote : local;
    kept.lastUsedAt = remote.lastUsedAt >= local.lastUsedAt ? remote.lastUsedAt : local.lastUsedAt;
    return std::pair{kept, dropped};
}

QList<QUuid> mergeClipIDs(const QList<QUuid> &local, const QList<QUuid> &remote,
                          const std::optional<QList<QUuid>> &ancestor)
{
    IdSet removed;
    if (ancestor) {
        const IdSet localSet(local.begin(), local.end());
        const IdSet remoteSet(remote.begin(), remote.end());
        // Only ids the ancestor held can count as removed, so an id just one side has is an
        // addition. With ancestor A B C, local A C D and remote C B A, B is removed and the result
        // is C A D.
        for (const QUuid &id : *ancestor) {
            if (!localSet.contains(id) || !remoteSet.contains(id))
                removed.insert(id);
        }
    }
    QList<QUuid> result;
    IdSet seen;
    for (const QList<QUuid> *list : {&remote, &local}) {
        for (const QUuid &id : *list) {
            if (removed.contains(id) || seen.contains(id))
                continue;
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

} // namespace sw
