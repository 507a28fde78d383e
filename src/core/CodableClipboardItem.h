#pragma once

#include "core/ClipboardItem.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace sw {

class JsonWriter;
class RTFStore;

struct CodableSourceApp
{
    std::optional<QString> bundleIdentifier;
    QString name;
};

// The stored form of a history item, shared by the history file and the export archive.
// Keys are written in a fixed order; optional keys only when present.
struct CodableClipboardItem
{
    QUuid id;
    QString content;
    QDateTime timestamp;
    ClipboardItem::ClipboardType type = ClipboardItem::ClipboardType::Text;
    bool hasImage = false;
    std::optional<QString> imageHash;
    bool hasRTF = false;
    std::optional<QStringList> fileURLPaths;
    std::optional<CodableSourceApp> sourceApp;
    std::optional<QString> rtfBase64;
    std::optional<ContentTags> detectedTags;
    std::optional<bool> linkFetched;
    std::optional<QString> linkTitle;
    std::optional<bool> linkHasImage;
    std::optional<bool> linkHasIcon;

    static CodableClipboardItem fromItem(const ClipboardItem &item);
    // May write the rich text carried inline by old entries into the store.
    ClipboardItem toClipboardItem(const RTFStore &rtfStore) const;

    void encode(JsonWriter &writer) const;
    // Fails on a missing or mistyped required key, an unknown type or tag, a malformed id or
    // date. A missing hasRTF is recovered from the rich-text store.
    using RtfExists = std::function<bool(const QUuid &)>;
    static std::optional<CodableClipboardItem> decode(const QJsonObject &object,
                                                      const RtfExists &rtfExists, QString *error);
};

} // namespace sw
