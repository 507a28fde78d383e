/*
 * Converts between a SyncKey and the record name it travels under. recordName joins the entity's
 * name and the UUID text with a dot; parseRecordName splits there and matches against the same
 * names, so changing a name in syncEntityName leaves existing records unmatched.
 */
#include "sync/SyncKey.h"

#include "core/Uuid.h"

namespace sw {

QString syncEntityName(SyncEntity entity)
{
    switch (entity) {
    case SyncEntity::Clip:
        return QStringLiteral("clip");
    case SyncEntity::Pinboard:
        return QStringLiteral("pinboard");
    case SyncEntity::Snippet:
        return QStringLiteral("snippet");
    }
    return {};
}

QString syncRecordType(SyncEntity entity)
{
    switch (entity) {
    case SyncEntity::Clip:
        return QStringLiteral("Clip");
    case SyncEntity::Pinboard:
        return QStringLiteral("Pinboard");
    case SyncEntity::Snippet:
        return QStringLiteral("Snippet");
    }
    return {};
}

QString SyncKey::recordName() const
{
    return syncEntityName(entity) + QLatin1Char('.') + uuidString(id);
}

std::optional<SyncKey> SyncKey::parseRecordName(QStringView name)
{
    // At most two pieces, empty pieces dropped: leading dots are skipped, and the second
    // piece is everything after the first dot that ends a non-empty run.
    qsizetype start = 0;
    // After this, a dot found below ends a non-empty first piece: "..clip.X" gives "clip" and "X",
    // and a name of dots alone finds none.
    while (start < name.size() && name[start] == QLatin1Char('.'))
        ++start;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), start);
    if (dot < 0)
        return std::nullopt;
    const QStringView first = name.mid(start, dot - start);
    const QStringView second = name.mid(dot + 1);
    if (second.isEmpty())
        return std::nullopt;
    // A new entity must be in allSyncEntities as well as in the switches, or its names parse to
    // nothing.
    for (SyncEntity entity : allSyncEntities) {
        if (first != syncEntityName(entity))
            continue;
        const auto id = parseUuid(second);
        if (!id)
            return std::nullopt;
        return SyncKey{entity, *id};
    }
    return std::nullopt;
}

} // namespace sw
