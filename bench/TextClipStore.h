#pragma once

#include "sync/CloudSyncStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

namespace sw::bench {

// The local side of a machine holding only text clips.
class TextClipStore : public sw::CloudSyncStore
{
public:
    TextClipStore(const QDateTime &now, int count)
    {
        for (int i = 0; i < count; ++i) {
            sw::SyncClip clip;
            clip.id = QUuid::createUuid();
            clip.content =
                QStringLiteral("Clip number %1 with a sentence of ordinary length.").arg(i);
            clip.createdAt = clip.lastUsedAt = clip.modifiedAt = now.addSecs(-i);
            clip.device = QStringLiteral("Desk");
            clip.contentHash = QString::number(i);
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
    std::optional<QByteArray> imageData(const QUuid &) const override { return {}; }
    void applyRemoteChanges(const sw::RemoteChanges &) override {}

private:
    QHash<QUuid, sw::SyncClip> m_clips;
    QList<QUuid> m_order;
};

} // namespace sw::bench
