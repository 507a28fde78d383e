/*
 * Maps a snippet to and from its cloud record. Name, trigger and content go in the encrypted part,
 * the enabled flag and date in the plain fields; reading looks in the same places, so a value
 * moved in one method must move in the other.
 */
#include "sync/SyncSnippet.h"

#include "sync/RecordValues.h"
#include "sync/SyncDate.h"
#include "sync/SyncKey.h"

namespace sw {

using namespace recordvalue;

std::optional<SyncSnippet> SyncSnippet::readRecord(const CloudRecord &record)
{
    const auto key = SyncKey::parseRecordName(record.name);
    if (!key || key->entity != SyncEntity::Snippet)
        return std::nullopt;
    // Content is the one value without a default: lacking it, the record is refused.
    const auto content = text(record.encrypted, QStringLiteral("content"));
    if (!content)
        return std::nullopt;
    SyncSnippet snippet;
    snippet.id = key->id;
    snippet.content = *content;
    snippet.name =
        text(record.encrypted, QStringLiteral("name")).value_or(QStringLiteral("Untitled"));
    snippet.trigger = text(record.encrypted, QStringLiteral("trigger")).value_or(QString());
    // A missing flag counts as 1, so the snippet is enabled; only 0 disables it.
    snippet.isEnabled = integer(record.fields, QStringLiteral("isEnabled")).value_or(1) != 0;
    snippet.modifiedAt = date(record.fields, QStringLiteral("modifiedAt")).value_or(distantPast());
    return snippet;
}

void SyncSnippet::writeRecord(CloudRecord &record) const
{
    record.encrypted.insert(QStringLiteral("name"), name);
    record.encrypted.insert(QStringLiteral("trigger"), trigger);
    record.encrypted.insert(QStringLiteral("content"), content);
    record.fields.insert(QStringLiteral("isEnabled"), isEnabled ? 1 : 0);
    record.fields.insert(QStringLiteral("modifiedAt"), dateToJson(modifiedAt));
}

} // namespace sw
