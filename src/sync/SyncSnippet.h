#pragma once

#include "platform/cloud/CloudRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// A snippet in the form it travels in (a "Snippet" record).
struct SyncSnippet
{
    QUuid id;
    QString name;
    QString trigger;
    QString content;
    bool isEnabled = true;
    QDateTime modifiedAt;

    static std::optional<SyncSnippet> readRecord(const CloudRecord &record);
    void writeRecord(CloudRecord &record) const;

    friend bool operator==(const SyncSnippet &, const SyncSnippet &) = default;
};

} // namespace sw
