/*
 * Converts clips to and from cloud records. Reading takes the id from the record name and refuses
 * a record without a known type, a content or a last-used date; other values may be missing.
 * Writing puts the content, title and content hash in the encrypted part and the rest in the plain
 * fields, so both directions must agree on where each key lives.
 */
#include "sync/SyncClip.h"

#include "sync/ContentHash.h"
#include "sync/RecordValues.h"
#include "sync/SyncDate.h"
#include "sync/SyncKey.h"

namespace sw {

using namespace recordvalue;

QString syncClipTypeName(SyncClipType type)
{
    switch (type) {
    case SyncClipType::Text:
        return QStringLiteral("text");
    case SyncClipType::Link:
        return QStringLiteral("link");
    case SyncClipType::Image:
        return QStringLiteral("image");
    }
    return {};
}

std::optional<SyncClipType> syncClipTypeFromName(const QString &name)
{
    // Searching through syncClipTypeName keeps the spellings in one place. The match is exact, so
    // "Text" is not recognised; a new type must be added to this list as well as to the switch.
    for (SyncClipType type : {SyncClipType::Text, SyncClipType::Link, SyncClipType::Image}) {
        if (syncClipTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

// The hash is looked for in the encrypted part, then in the plain fields, and is otherwise
// computed from type name and content, so a record that reads at all has one for duplicate
// detection.
std::optional<SyncClip> SyncClip::readRecord(const CloudRecord &record)
{
    const auto key = SyncKey::parseRecordName(record.name);
    if (!key || key->entity != SyncEntity::Clip)
        return std::nullopt;
    const auto typeName = text(record.fields, QStringLiteral("type"));
    const auto type = typeName ? syncClipTypeFromName(*typeName) : std::nullopt;
    if (!type)
        return std::nullopt;
    const auto content = text(record.encrypted, QStringLiteral("content"));
    if (!content)
        return std::nullopt;
    const auto lastUsed = date(record.fields, QStringLiteral("lastUsedAt"));
    if (!lastUsed)
        return std::nullopt;

    SyncClip clip;
    clip.id = key->id;
    clip.type = *type;
    clip.content = *content;
    clip.title = text(record.encrypted, QStringLiteral("title"));
    clip.lastUsedAt = *lastUsed;
    // The merge rules compare these dates, so a record without them borrows lastUsedAt, the one
    // date that is required.
    clip.createdAt = date(record.fields, QStringLiteral("createdAt")).value_or(*lastUsed);
    clip.modifiedAt = date(record.fields, QStringLiteral("modifiedAt")).value_or(*lastUsed);
    clip.sourceApp = text(record.fields, QStringLiteral("sourceApp"));
    clip.sourceBundleID = text(record.fields, QStringLiteral("sourceBundleID"));
    clip.device =
        text(record.fields, QStringLiteral("device")).value_or(QStringLiteral("Another device"));
    clip.imageWidth = integer(record.fields, QStringLiteral("imageWidth"));
    clip.imageHeight = integer(record.fields, QStringLiteral("imageHeight"));
    // Sealed since the hash of a short text gives the text away; records saved before carry
    // it in plain.
    clip.contentHash = text(record.encrypted, QStringLiteral("contentHash"))
                           .value_or(text(record.fields, QStringLiteral("contentHash"))
                                         .value_or(typedContentHash(*typeName, *content)));
    return clip;
}

void SyncClip::writeRecord(CloudRecord &record) const
{
    record.fields.insert(QStringLiteral("type"), syncClipTypeName(type));
    record.encrypted.insert(QStringLiteral("content"), content);
    // An absent optional is written as null rather than skipped, so a value the record held before
    // does not survive.
    setText(record.encrypted, QStringLiteral("title"), title);
    record.fields.insert(QStringLiteral("createdAt"), dateToJson(createdAt));
    record.fields.insert(QStringLiteral("lastUsedAt"), dateToJson(lastUsedAt));
    record.fields.insert(QStringLiteral("modifiedAt"), dateToJson(modifiedAt));
    setText(record.fields, QStringLiteral("sourceApp"), sourceApp);
    setText(record.fields, QStringLiteral("sourceBundleID"), sourceBundleID);
    record.fields.insert(QStringLiteral("device"), device);
    setInteger(record.fields, QStringLiteral("imageWidth"), imageWidth);
    setInteger(record.fields, QStringLiteral("imageHeight"), imageHeight);
    // A server sees no hash of what was copied: the hash of a one-time code or a short
    // password is found by trying every candidate. The plain value of older saves goes.
    record.encrypted.insert(QStringLiteral("contentHash"), contentHash);
    // Inserting null instead of leaving the key alone is what overwrites a plain hash already in
    // the record.
    record.fields.insert(QStringLiteral("contentHash"), QJsonValue::Null);
}

} // namespace sw
