#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// What the sync engine keeps between runs ("sync-state.json"): the store client's own state
// (change token and pending changes), the server fields of every record seen, pinboard clip
// lists as last agreed, clips' last-used dates as last synced, and which images are uploaded.
struct SyncEngineState
{
    std::optional<QJsonObject> serialization;
    QHash<QString, QByteArray> systemFields;
    QHash<QString, QList<QUuid>> pinboardBases;
    QHash<QString, QDateTime> clipDates;
    QSet<QString> uploadedImages;

    // Removes the record name from the four maps.
    void forget(const QString &name);
    // Empties the four maps; the serialization stays.
    void clearRecords();

    // Compact JSON: "serialization" only when present; the other four keys always.
    QByteArray encode() const;
    // Nothing unless the four keys are present with the right types.
    static std::optional<SyncEngineState> decode(const QByteArray &bytes);
};

} // namespace sw
