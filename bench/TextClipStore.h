/*
 * Serves a fixed history from memory, so that upload benchmarks measure the sync engine and not a
 * real store. The constructor builds every clip up front; afterwards a caller lists the keys and
 * fetches each clip, and its image if there is one, by id. Nothing changes after construction, as
 * remote changes are dropped.
 */
#pragma once

#include "platform/IdKey.h"
#include "sync/CloudSyncStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

namespace sw::bench {

// The local side of a machine holding only text clips, or only images of the given size.
class TextClipStore : public sw::CloudSyncStore
{
public:
    TextClipStore(const QDateTime &now, int count, qsizetype imageBytes = 0)
    {
        if (imageBytes > 0) {
            m_image.resize(imageBytes);
            // A cheap repeatable pattern instead of an encoded picture: byte 1 is 7919 >> 3 = 989,
            // cut to 221.
            for (qsizetype i = 0; i < imageBytes; ++i)
                m_image[i] = char((i * 7919) >> 3);
        }
        for (int i = 0; i < count; ++i) {
            sw::SyncClip clip;
            clip.id = QUuid::createUuid();
            clip.content =
                QStringLiteral("Clip number %1 with a sentence of ordinary length.").arg(i);
            // Clip 0 is the newest and each later one is a second older, so no two share a time.
            clip.createdAt = clip.lastUsedAt = clip.modifiedAt = now.addSecs(-i);
            clip.device = QStringLiteral("Desk");
            // Not a real hash, only a value that differs for each clip.
            clip.contentHash = QString::number(i);
            if (imageBytes > 0)
                clip.type = sw::SyncClipType::Image;
            m_clips.insert(clip.id, clip);
            m_order.append(clip.id);
        }
    }
    QList<sw::SyncKey> allKeys() const override
    {
        QList<sw::SyncKey> keys;
        for (const QUuid &id : m_order)
            keys.append({sw::SyncEntity::Clip, id});
        return keys;
    }
    std::optional<sw::SyncClip> syncClip(const QUuid &id) const override
    {
        const auto it = m_clips.constFind(id);
        return it == m_clips.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::optional<sw::SyncPinboard> syncPinboard(const QUuid &) const override { return {}; }
    std::optional<sw::SyncSnippet> syncSnippet(const QUuid &) const override { return {}; }
    bool isPinned(const QUuid &) const override { return false; }
    std::optional<QByteArray> richTextData(const QUuid &) const override { return {}; }
    // The id is ignored: all clips share the one buffer, and an empty buffer means a text-only
    // store.
    std::optional<QByteArray> imageData(const QUuid &) const override
    {
        return m_image.isEmpty() ? std::nullopt : std::optional(m_image);
    }
    void applyRemoteChanges(const sw::RemoteChanges &) override {}

private:
    IdHash<sw::SyncClip> m_clips;
    // Keeps the order of creation, which iterating the hash would not give.
    QList<QUuid> m_order;
    QByteArray m_image;
};

} // namespace sw::bench
