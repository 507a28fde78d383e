/*
 * Merges partial updates into stored records and packs bytes into JSON values. Plain and encrypted
 * values go through the same merge, where null means removal, so a null does not survive in a
 * merged value unless it was already stored.
 */
#include "platform/cloud/CloudRecord.h"

namespace sw {

namespace {

QJsonObject merged(QJsonObject stored, const QJsonObject &update)
{
    // Only top-level nulls remove. Stored {a: 1, b: 2} with update {a: null, c: 3} gives {b: 2, c:
    // 3}.
    for (auto it = update.begin(); it != update.end(); ++it) {
        if (it.value().isNull())
            stored.remove(it.key());
        else
            stored.insert(it.key(), it.value());
    }
    return stored;
}

QJsonObject withoutNulls(const QJsonObject &object)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isNull())
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace

QJsonValue CloudRecord::bytesValue(const QByteArray &bytes)
{
    // The wrapping object tells bytes from plain text: "Hi" becomes {"base64": "SGk="}.
    return QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
}

std::optional<QByteArray> CloudRecord::bytesFromValue(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue text = value.toObject().value(QStringLiteral("base64"));
    if (!text.isString())
        return std::nullopt;
    // Decoding is strict, so one bad character yields nothing instead of partial bytes. Empty text
    // is valid and yields an empty array.
    auto decoded = QByteArray::fromBase64Encoding(text.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

CloudRecord CloudRecord::applyUpdate(const CloudRecord &stored, const CloudRecord &update)
{
    // Name and change tag stay the stored ples; an update without a type keeps the stored type
    // too.
    CloudRecord result = stored;
    if (!update.type.isEmpty())
        result.type = update.type;
    result.fields = merged(stored.fields, update.fields);
    result.encrypted = merged(stored.encrypted, update.encrypted);
    // An asset in the update replaces the stored one under its key; the others stay.
    for (auto it = update.assets.begin(); it != update.assets.end(); ++it)
        result.assets.insert(it.key(), it.value());
    return result;
}

CloudRecord CloudRecord::withoutRemovals(CloudRecord record)
{
    record.fields = withoutNulls(record.fields);
    record.encrypted = withoutNulls(record.encrypted);
    return record;
}

} // namespace sw
