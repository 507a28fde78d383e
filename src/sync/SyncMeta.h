#pragma once

#include "platform/IdKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// What the coordinator knows about each record beyond the local stores ("meta.json", never
// uploaded): for clips their device, creation, last content change and hash; for pinboards
// and snippets the time of their last pushed local change.
struct SyncMeta
{
    struct Clip
    {
        QString device;
        QDateTime createdAt;
        QDateTime modifiedAt;
        QString contentHash;
        friend bool operator==(const Clip &, const Clip &) = default;
    };

    IdHash<Clip> clips;
    // Clips deleted here, with when: written as they leave the history (before the history
    // file is), so that a deletion still undoable, or made just before a crash, is not lost
    // on its way to the sync state. Each start sends the ones the history no longer holds.
    IdHash<QDateTime> deletedClips;
    IdHash<QDateTime> pinboardModified;
    IdHash<QDateTime> snippetModified;

    // Compact JSON; each map is an array alternating upper-case UUID text and value; dates are
    // seconds since 2001-01-01 UTC.
    QByteArray encode() const;
    // Nothing when a listed key is missing or of the wrong type ("deletedClips" may be missing:
    // a file written before it was kept); unlisted keys are ignored.
    static std::optional<SyncMeta> decode(const QByteArray &bytes);

    friend bool operator==(const SyncMeta &, const SyncMeta &) = default;
};

} // namespace sw
