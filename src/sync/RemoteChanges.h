#pragma once

#include "sync/SyncClip.h"
#include "sync/SyncKey.h"
#include "sync/SyncPinboard.h"
#include "sync/SyncSnippet.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace sw {

// Everything one fetch brought in, in fetch order.
struct RemoteChanges
{
    struct Clip
    {
        SyncClip clip;
        std::optional<QByteArray> imageData;
        std::optional<QByteArray> richText;
    };
    struct Pinboard
    {
        SyncPinboard pinboard;
        // The clip list as last agreed with the server; none when never agreed.
        std::optional<QList<QUuid>> ancestorClipIDs;
    };

    QList<Clip> clips;
    QList<Pinboard> pinboards;
    QList<SyncSnippet> snippets;
    QList<SyncKey> deleted;

    bool isEmpty() const
    {
        return clips.isEmpty() && pinboards.isEmpty() && snippets.isEmpty() && deleted.isEmpty();
    }
};

} // namespace sw
