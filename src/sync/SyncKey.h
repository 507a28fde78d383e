#pragma once

#include "platform/IdKey.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>

namespace sw {

// The three kinds of synced data.
enum class SyncEntity { Clip, Pinboard, Snippet };

inline constexpr std::array<SyncEntity, 3> allSyncEntities{SyncEntity::Clip, SyncEntity::Pinboard,
                                                           SyncEntity::Snippet};

// "clip", "pinboard", "snippet".
QString syncEntityName(SyncEntity entity);
// The record type on the server: "Clip", "Pinboard", "Snippet".
QString syncRecordType(SyncEntity entity);

// The identity of one record: its kind and the local item's, pinboard's or snippet's id. The
// records' names come from the server: the id is an IdKey, so tables of keys spread them.
struct SyncKey
{
    SyncEntity entity = SyncEntity::Clip;
    IdKey id;

    // The entity's name, "." and the upper-case UUID text.
    QString recordName() const;
    // Nothing unless the name is exactly an entity name, "." and UUID text (a leading "." is
    // skipped).
    static std::optional<SyncKey> parseRecordName(QStringView name);

    friend bool operator==(const SyncKey &, const SyncKey &) = default;
};

inline size_t qHash(const SyncKey &key, size_t seed = 0)
{
    return qHashMulti(seed, syncEntityName(key.entity), key.id);
}

} // namespace sw
