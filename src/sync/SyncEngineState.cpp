/*
 * Turns the sync engine's saved state into JSON bytes and back, and drops the entries of one
 * record or of all. encode() writes the text by hand through two small helpers, while decode()
 * lets Qt parse it and then checks the type of what it reads. The two must change together, since
 * a key or value form written by one has to be understood by the other. decode() gives a whole
 * state or nothing: one malformed entry rejects all the bytes.
 */
#include "sync/SyncEngineState.h"

#include "core/Uuid.h"
#include "sync/SyncDate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sw {

// Drops one name from the five per-record containers. An entry in deletions stays, as do
// serialization and keyIdentity, so a caller that wants the deletion gone too must remove it
// itself.
void SyncEngineState::forget(const QString &name)
{
    systemFields.remove(name);
    pinboardBases.remove(name);
    clipDates.remove(name);
    uploadedImages.remove(name);
    unreadable.remove(name);
}

// Empties the same five containers as forget() and likewise keeps serialization, deletions and
// keyIdentity. A new per-record container belongs in both methods, or its entries outlast their
// records.
void SyncEngineState::clearRecords()
{
    systemFields.clear();
    pinboardBases.clear();
    clipDates.clear();
    uploadedImages.clear();
    unreadable.clear();
}

namespace {

// A JSON string. The state holds thousands of names; building a QJsonObject of them costs
// quadratic time (each insertion shifts the sorted keys), so the file is written directly.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    // Works on UTF-8 bytes, so the bytes of non-ASCII characters pass through unescaped.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(int(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

// The caller sets the flag to true before each object's first key; the call clears it, so later
// keys get a comma in front.
void appendKey(QByteArray &out, const QString &key, bool &first)
{
    if (!first)
        out += ',';
    first = false;
    appendString(out, key);
    out += ':';
}

} // namespace

QByteArray SyncEngineState::encode() const
{
    QByteArray out = "{";
    bool firstKey = true;
    if (serialization) {
        appendKey(out, QStringLiteral("serialization"), firstKey);
        out += QJsonDocument(*serialization).toJson(QJsonDocument::Compact);
    }
    appendKey(out, QStringLiteral("systemFields"), firstKey);
    out += '{';
    bool first = true;
    for (auto it = systemFields.begin(); it != systemFields.end(); ++it) {
        appendKey(out, it.key(), first);
        out += '"' + it.value().toBase64() + '"';
    }
    // systemFields is always written, so each later top-level key can carry its own leading comma
    // without asking firstKey.
    out += "},";
    out += "\"pinboardBases\":{";
    first = true;
    for (auto it = pinboardBases.begin(); it != pinboardBases.end(); ++it) {
        appendKey(out, it.key(), first);
        out += '[';
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, uuidString(it.value()[i]));
        }
        out += ']';
    }
    out += "},";
    out += "\"clipDates\":{";
    first = true;
    for (auto it = clipDates.begin(); it != clipDates.end(); ++it) {
        appendKey(out, it.key(), first);
        // Seventeen significant digits bring back the exact double: 100 ms into 2001 is 0.1,
        // written as 0.10000000000000001, and decodes to 100 ms again.
        out += QByteArray::number(referenceSeconds(it.value()), 'g', 17);
    }
    out += "},";
    out += "\"uploadedImages\":[";
    first = true;
    for (const QString &name : uploadedImages) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, name);
    }
    out += ']';
    // This key and the two after it are written only when they hold something; decode() reads a
    // missing one as empty.
    if (!deletions.isEmpty()) {
        out += ",\"deletions\":{";
        first = true;
        for (auto it = deletions.begin(); it != deletions.end(); ++it) {
            appendKey(out, it.key(), first);
            out += "{\"tag\":";
            appendString(out, it->tag);
            out += ",\"at\":" + QByteArray::number(referenceSeconds(it->at), 'g', 17) + '}';
        }
        out += '}';
    }
    if (!keyIdentity.isEmpty()) {
        out += ",\"key\":";
        appendString(out, keyIdentity);
    }
    if (!unreadable.isEmpty()) {
        out += ",\"unreadable\":[";
        first = true;
        for (const QString &name : unreadable) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, name);
        }
        out += ']';
    }
    out += '}';
    return out;
}

std::optional<SyncEngineState> SyncEngineState::decode(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue fields = root.value(QStringLiteral("systemFields"));
    const QJsonValue bases = root.value(QStringLiteral("pinboardBases"));
    const QJsonValue dates = root.value(QStringLiteral("clipDates"));
    const QJsonValue images = root.value(QStringLiteral("uploadedImages"));
    // encode() writes these four even when they are empty, so a missing one, which reads as
    // undefined, means the bytes are not a complete state.
    if (!fields.isObject() || !bases.isObject() || !dates.isObject() || !images.isArray())
        return std::nullopt;
    SyncEngineState state;
    if (root.contains(QStringLiteral("serialization"))) {
        const QJsonValue serialization = root.value(QStringLiteral("serialization"));
        if (!serialization.isObject())
            return std::nullopt;
        state.serialization = serialization.toObject();
    }
    const QJsonObject fieldObject = fields.toObject();
    for (auto it = fieldObject.begin(); it != fieldObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        // By default Qt skips invalid Base64 characters, which would yield altered bytes instead
        // of a failure.
        auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        state.systemFields.insert(it.key(), *decoded);
    }
    const QJsonObject baseObject = bases.toObject();
    for (auto it = baseObject.begin(); it != baseObject.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QList<QUuid> ids;
        for (const QJsonValue &entry : it.value().toArray()) {
            const auto id = parseUuid(entry.toString());
            if (!entry.isString() || !id)
                return std::nullopt;
            ids.append(*id);
        }
        state.pinboardBases.insert(it.key(), ids);
    }
    const QJsonObject dateObject = dates.toObject();
    for (auto it = dateObject.begin(); it != dateObject.end(); ++it) {
        const auto date = dateFromJson(it.value());
        if (!date)
            return std::nullopt;
        state.clipDates.insert(it.key(), *date);
    }
    for (const QJsonValue &entry : images.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        state.uploadedImages.insert(entry.toString());
    }
    const QJsonValue deletions = root.value(QStringLiteral("deletions"));
    // An absent key passes, and toObject() then gives an empty object, so the loop below does
    // nothing.
    if (!deletions.isUndefined() && !deletions.isObject())
        return std::nullopt;
    const QJsonObject deletionObject = deletions.toObject();
    for (auto it = deletionObject.begin(); it != deletionObject.end(); ++it) {
        // An entry that is not an object turns into an empty one, whose undefined tag fails the
        // check below.
        const QJsonObject deletion = it.value().toObject();
        const QJsonValue tag = deletion.value(QStringLiteral("tag"));
        const auto at = dateFromJson(deletion.value(QStringLiteral("at")));
        if (!tag.isString() || !at)
            return std::nullopt;
        state.deletions.insert(it.key(), {tag.toString(), *at});
    }
    const QJsonValue key = root.value(QStringLiteral("key"));
    const QJsonValue unreadable = root.value(QStringLiteral("unreadable"));
    if ((!key.isUndefined() && !key.isString()) ||
        (!unreadable.isUndefined() && !unreadable.isArray()))
        return std::nullopt;
    // An absent key becomes an empty string, the very value for which encode() leaves it out.
    state.keyIdentity = key.toString();
    for (const QJsonValue &entry : unreadable.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        state.unreadable.insert(entry.toString());
    }
    return state;
}

} // namespace sw
