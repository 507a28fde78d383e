#include "sync/SyncEngineState.h"

#include "core/Uuid.h"
#include "sync/SyncDate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sw {

void SyncEngineState::forget(const QString &name)
{
    systemFields.remove(name);
    pinboardBases.remove(name);
    clipDates.remove(name);
    uploadedImages.remove(name);
}

void SyncEngineState::clearRecords()
{
    systemFields.clear();
    pinboardBases.clear();
    clipDates.clear();
    uploadedImages.clear();
}

QByteArray SyncEngineState::encode() const
{
    QJsonObject root;
    if (serialization)
        root.insert(QStringLiteral("serialization"), *serialization);
    QJsonObject fields;
    for (auto it = systemFields.begin(); it != systemFields.end(); ++it)
        fields.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    QJsonObject bases;
    for (auto it = pinboardBases.begin(); it != pinboardBases.end(); ++it) {
        QJsonArray ids;
        for (const QUuid &id : it.value())
            ids.append(uuidString(id));
        bases.insert(it.key(), ids);
    }
    QJsonObject dates;
    for (auto it = clipDates.begin(); it != clipDates.end(); ++it)
        dates.insert(it.key(), dateToJson(it.value()));
    QJsonArray images;
    for (const QString &name : uploadedImages)
        images.append(name);
    root.insert(QStringLiteral("systemFields"), fields);
    root.insert(QStringLiteral("pinboardBases"), bases);
    root.insert(QStringLiteral("clipDates"), dates);
    root.insert(QStringLiteral("uploadedImages"), images);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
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
    return state;
}

} // namespace sw
