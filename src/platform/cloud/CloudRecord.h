#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace sw {

// One record of the record store: a name unique in its zone, a type, the server's change tag,
// plain values, values the server must not read, and file assets.
//
// Values are JSON: texts, numbers (integers and dates as seconds since 2001-01-01 UTC), lists
// of texts, and bytes as {"base64": "..."}. A value set to null is removed by the next save.
// A record with a change tag is an update: only the values and assets set on it are sent, so
// the server keeps the rest (an image uploaded earlier stays).
struct CloudRecord
{
    QString name;
    QString type;
    // Empty for a record the server has not seen.
    QString changeTag;
    QJsonObject fields;
    QJsonObject encrypted;
    // Assets by field name. In fetched records, the bytes the server holds.
    QMap<QString, QByteArray> assets;

    static QJsonValue bytesValue(const QByteArray &bytes);
    // The bytes of a {"base64": ...} value; none for anything else.
    static std::optional<QByteArray> bytesFromValue(const QJsonValue &value);

    // The server side of a save: applies an update's set and removed values and assets to the
    // stored record (same name). Removed values disappear.
    static CloudRecord applyUpdate(const CloudRecord &stored, const CloudRecord &update);
    // Drops null values (what a new record sends).
    static CloudRecord withoutRemovals(CloudRecord record);
};

} // namespace sw
