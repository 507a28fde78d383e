#pragma once

#include "platform/cloud/CloudRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

enum class SyncClipType { Text, Link, Image };

// "text", "link", "image".
QString syncClipTypeName(SyncClipType type);
std::optional<SyncClipType> syncClipTypeFromName(const QString &name);

// A text, link or image history item in the form it travels in (a "Clip" record).
struct SyncClip
{
    QUuid id;
    SyncClipType type = SyncClipType::Text;
    QString content;
    std::optional<QString> title;
    QDateTime createdAt;
    QDateTime lastUsedAt;
    QDateTime modifiedAt;
    std::optional<QString> sourceApp;
    std::optional<QString> sourceBundleID;
    QString device;
    std::optional<qint64> imageWidth;
    std::optional<qint64> imageHeight;
    QString contentHash;

    // Nothing when the record is not a readable clip of its name.
    static std::optional<SyncClip> readRecord(const CloudRecord &record);
    // Every field except the rich text and the image; absent values are removed.
    void writeRecord(CloudRecord &record) const;

    friend bool operator==(const SyncClip &, const SyncClip &) = default;
};

} // namespace sw
