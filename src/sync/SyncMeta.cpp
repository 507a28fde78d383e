/*
 * Turns SyncMeta into JSON bytes and back. Both directions go through one pair of templates that
 * handle the id half of every entry and leave the value half to a function passed in: dates use
 * the shared date helpers, clips an object of four keys. Decoding is all or nothing, so a single
 * bad entry in any map rejects the whole input.
 */
#include "sync/SyncMeta.h"

#include "core/Uuid.h"
#include "sync/SyncDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sw {

namespace {

// Puts each id and its value side by side in one flat array, so two entries become four elements.
// The order is the map's own iteration order, and decodeMap relies only on the pairing.
template <typename Value, typename Encode>
QJsonArray encodeMap(const IdHash<Value> &map, Encode encode)
{
    QJsonArray array;
    for (auto it = map.begin(); it != map.end(); ++it) {
        array.append(uuidString(it.key()));
        array.append(encode(it.value()));
    }
    return array;
}

// Fills the map as it goes, so on false it may already hold the entries before the bad one; decode
// then drops the whole SyncMeta. A missing key arrives as an undefined value and fails the array
// check.
template <typename Value, typename Decode>
bool decodeMap(const QJsonValue &value, IdHash<Value> &map, Decode decode)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // Keeps array[i + 1] in range below: with four elements i takes 0 and 2, and the last value
    // read is at 3.
    if (array.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < array.size(); i += 2) {
        const auto id = array[i].isString() ? parseUuid(array[i].toString()) : std::nullopt;
        const std::optional<Value> decoded = decode(array[i + 1]);
        if (!id || !decoded)
            return false;
        map.insert(*id, *decoded);
    }
    return true;
}

// All four keys are required; there are no defaults for a clip.
std::optional<SyncMeta::Clip> decodeClip(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue device = object.value(QStringLiteral("device"));
    const QJsonValue hash = object.value(QStringLiteral("contentHash"));
    const auto created = dateFromJson(object.value(QStringLiteral("createdAt")));
    const auto modified = dateFromJson(object.value(QStringLiteral("modifiedAt")));
    if (!device.isString() || !hash.isString() || !created || !modified)
        return std::nullopt;
    return SyncMeta::Clip{device.toString(), *created, *modified, hash.toString()};
}

} // namespace

QByteArray SyncMeta::encode() const
{
    QJsonObject root;
    root.insert(QStringLiteral("clips"), encodeMap(clips, [](const Clip &clip) {
                    return QJsonObject{{QStringLiteral("device"), clip.device},
                                       {QStringLiteral("createdAt"), dateToJson(clip.createdAt)},
                                       {QStringLiteral("modifiedAt"), dateToJson(clip.modifiedAt)},
                                       {QStringLiteral("contentHash"), clip.contentHash}};
                }));
    // Left out when empty; decode reads the missing key back as an empty map, so nothing is lost.
    if (!deletedClips.isEmpty())
        root.insert(QStringLiteral("deletedClips"), encodeMap(deletedClips, dateToJson));
    root.insert(QStringLiteral("pinboardModified"), encodeMap(pinboardModified, dateToJson));
    root.insert(QStringLiteral("snippetModified"), encodeMap(snippetModified, dateToJson));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<SyncMeta> SyncMeta::decode(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Bytes that don't parse, empty ones included, give a null document and end here too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    SyncMeta meta;
    if (!decodeMap(root.value(QStringLiteral("clips")), meta.clips, decodeClip) ||
        !decodeMap(root.value(QStringLiteral("pinboardModified")), meta.pinboardModified,
                   dateFromJson) ||
        !decodeMap(root.value(QStringLiteral("snippetModified")), meta.snippetModified,
                   dateFromJson))
        return std::nullopt;
    const QJsonValue deleted = root.value(QStringLiteral("deletedClips"));
    // Only an absent key is let through. One that is present but not an array, such as null, fails
    // the whole decode.
    if (!deleted.isUndefined() && !decodeMap(deleted, meta.deletedClips, dateFromJson))
        return std::nullopt;
    return meta;
}

} // namespace sw
