#pragma once

#include "sync/CloudSyncStore.h"

#include <QHash>
#include <QSet>

namespace sw::test {

// The local side of the engine in tests: records in maps, and every delivered batch kept.
class FakeSyncStore : public CloudSyncStore
{
public:
    QList<SyncKey> allKeys() const override
    {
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
        return rtf.contains(id) ? std::optional(rtf.value(id)) : std::nullopt;
    }
    std::optional<QByteArray> imageData(const QUuid &id) const override
    {
        return images.contains(id) ? std::optional(images.value(id)) : std::nullopt;
    }
    void applyRemoteChanges(const RemoteChanges &changes) override
    {
        delivered.append(changes);
        if (onApply)
            onApply(changes);
    }

    template <typename T> static std::optional<T> find(const QList<T> &list, const QUuid &id)
    {
        for (const T &value : list) {
            if (value.id == id)
                return value;
        }
        return std::nullopt;
    }

    QList<SyncClip> clips;
    QList<SyncPinboard> pinboards;
    QList<SyncSnippet> snippets;
    QSet<QUuid> pinned;
    QHash<QUuid, QByteArray> rtf;
    QHash<QUuid, QByteArray> images;
    QList<RemoteChanges> delivered;
    std::function<void(const RemoteChanges &)> onApply;
};

} // namespace sw::test
