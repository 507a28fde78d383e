/*
 * Stands in for the local store with plain public containers that a test fills and inspects
 * directly. Lookups return copies from those containers. Incoming remote batches are only recorded
 * and passed to an optional hook, so the records stay as they were unless the hook edits them. One
 * flag decides whether save callbacks run at once or queue until released.
 */
#pragma once

#include "platform/IdKey.h"
#include "sync/CloudSyncStore.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace sw::test {

// The local side of the engine in tests: records in maps, and every delivered batch kept.
class FakeSyncStore : public CloudSyncStore
{
public:
    QList<SyncKey> allKeys() const override
    {
        // Keys come out grouped by kind, clips, then pinboards, then snippets, each in list order;
        // duplicates are kept.
        QList<SyncKey> keys;
        for (const SyncClip &clip : clips)
            keys.append({SyncEntity::Clip, clip.id});
        for (const SyncPinboard &pinboard : pinboards)
            keys.append({SyncEntity::Pinboard, pinboard.id});
        for (const SyncSnippet &snippet : snippets)
            keys.append({SyncEntity::Snippet, snippet.id});
        return keys;
    }
    std::optional<SyncClip> syncClip(const QUuid &id) const override { return find(clips, id); }
    std::optional<SyncPinboard> syncPinboard(const QUuid &id) const override
    {
        return find(pinboards, id);
    }
    std::optional<SyncSnippet> syncSnippet(const QUuid &id) const override
    {
        return find(snippets, id);
    }
    bool isPinned(const QUuid &id) const override { return pinned.contains(id); }
    std::optional<QByteArray> richTextData(const QUuid &id) const override
    {
        // Checking for the key first keeps a stored empty array distinct from no entry, which
        // gives nullopt.
        return rtf.contains(id) ? std::optional(rtf.value(id)) : std::nullopt;
    }
    std::optional<QByteArray> imageData(const QUuid &id) const override
    {
        return images.contains(id) ? std::optional(images.value(id)) : std::nullopt;
    }
    void applyRemoteChanges(const RemoteChanges &changes) override
    {
        // Recorded before the hook runs, so the hook already sees this batch as the last one
        // delivered.
        delivered.append(changes);
        if (onApply)
            onApply(changes);
    }

    // While holdSaves is set, the local data "is not on disk yet": the engine's state waits.
    void whenLocalDataSaved(const QObject *context, std::function<void()> done) override
    {
        if (!holdSaves) {
            done();
            return;
        }
        waitingForSave.append({context, std::move(done)});
    }
    bool isLocalDataSaved() const override { return !holdSaves; }
    // The local data reached the disk.
    void releaseSaves()
    {
        // Cleared before the callbacks run, so one that asks to wait again is called immediately
        // instead of queued.
        holdSaves = false;
        // Emptying the member first means a callback that queues more work cannot alter the list
        // being looped over.
        const auto waiting = std::exchange(waitingForSave, {});
        for (const auto &[context, done] : waiting) {
            // The QPointer turns null once its context is destroyed, and that callback is then
            // dropped.
            if (context)
                done();
        }
    }

    template <typename T> static std::optional<T> find(const QList<T> &list, const QUuid &id)
    {
        // Linear search: with duplicate ids the first entry wins.
        for (const T &value : list) {
            if (value.id == id)
                return value;
        }
        return std::nullopt;
    }

    QList<SyncClip> clips;
    QList<SyncPinboard> pinboards;
    QList<SyncSnippet> snippets;
    IdSet pinned;
    IdHash<QByteArray> rtf;
    IdHash<QByteArray> images;
    QList<RemoteChanges> delivered;
    std::function<void(const RemoteChanges &)> onApply;
    bool holdSaves = false;
    QList<std::pair<QPointer<const QObject>, std::function<void()>>> waitingForSave;
};

} // namespace sw::test
