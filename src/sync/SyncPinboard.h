#pragma once

#include "platform/cloud/CloudRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// A pinboard in the form it travels in (a "Pinboard" record).
struct SyncPinboard
{
    QUuid id;
    QString name;
    // A colour name; peers may send any text.
    QString color;
    qint64 position = 0;
    QList<QUuid> clipIDs;
    QDateTime modifiedAt;

    static std::optional<SyncPinboard> readRecord(const CloudRecord &record);
    void writeRecord(CloudRecord &record) const;

    friend bool operator==(const SyncPinboard &, const SyncPinboard &) = default;
};

} // namespace sw
