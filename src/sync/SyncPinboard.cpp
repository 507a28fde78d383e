/*
 * Maps a pinboard to and from its cloud record, with the name in the encrypted part and everything
 * else in the plain fields. The id is taken from the record's name alone.
 */
#include "sync/SyncPinboard.h"

#include "core/Uuid.h"
#include "sync/RecordValues.h"
#include "sync/SyncDate.h"
#include "sync/SyncKey.h"

#include <QJsonArray>

namespace sw {

using namespace recordvalue;

// Refuses a record whose name is not a pinboard's or that has no name text; every other missing
// value gets a default.
std::optional<SyncPinboard> SyncPinboard::readRecord(const CloudRecord &record)
{
    const auto key = SyncKey::parseRecordName(record.name);
    if (!key || key->entity != SyncEntity::Pinboard)
        return std::nullopt;
    const auto name = text(record.encrypted, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    SyncPinboard pinboard;
    pinboard.id = key->id;
    pinboard.name = *name;
    pinboard.color = text(record.fields, QStringLiteral("color")).value_or(QStringLiteral("red"));
    pinboard.position = integer(record.fields, QStringLiteral("position")).value_or(0);
    for (const QString &entry :
         textList(record.fields, QStringLiteral("clipIDs")).value_or(QStringList{})) {
        // An entry that is not a UUID is dropped alone; the rest keep their order.
        if (const auto id = parseUuid(entry))
            pinboard.clipIDs.append(*id);
    }
    pinboard.modifiedAt = date(record.fields, QStringLiteral("modifiedAt")).value_or(distantPast());
    return pinboard;
}

// Doesn't set record.name, which must already carry this id for readRecord to find it.
void SyncPinboard::writeRecord(CloudRecord &record) const
{
    record.encrypted.insert(QStringLiteral("name"), name);
    record.fields.insert(QStringLiteral("color"), color);
    // JSON numbers are doubles: whole numbers up to 2^53 stay exact.
    record.fields.insert(QStringLiteral("position"), double(position));
    QJsonArray ids;
    for (const QUuid &id : clipIDs)
        ids.append(uuidString(id));
    record.fields.insert(QStringLiteral("clipIDs"), ids);
    record.fields.insert(QStringLiteral("modifiedAt"), dateToJson(modifiedAt));
}

} // namespace sw
