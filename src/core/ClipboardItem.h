#pragma once

#include "core/ContentTag.h"
#include "core/ItemText.h"
#include "core/LinkMetadata.h"
#include "core/SourceApp.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace sw {

// One entry of the clipboard history. A value: copied out of the history, never shared.
// Bulky content lives in the stores: image bytes in ImageStore, rich text in RTFStore.
struct ClipboardItem
{
    enum class ClipboardType { Text, Image, File, Url };

    QUuid id = QUuid::createUuid();
    // A long text may live in the history file: content.head() is what search and cards read,
    // the whole text (content.whole()) may read the file, and may fail.
    ItemText content;
    QDateTime timestamp;
    ClipboardType type = ClipboardType::Text;
    // Present only while a new image item is being built.
    std::optional<QByteArray> imageData;
    bool hasImage = false;
    std::optional<QString> imageHash;
    std::optional<QList<QUrl>> fileURLs;
    std::optional<SourceApp> sourceApp;
    LinkMetadataPtr linkMetadata;
    bool hasRTF = false;
    ContentTags detectedTags;

    // Computes a missing image hash from image bytes (every constructor path calls this).
    void completeImageHash();

    // The de-duplication key: the text itself, "file-" plus sorted paths, "image-" plus hash.
    QString identityKey() const;
    // The short label of the type badge: "Text", "Image", "Link", or by file kind.
    QString typeLabel() const;

    // Equal when id, content, type, hasRTF and tags agree and the link preview is the same
    // record (or absent on both); timestamps, files, source and hash do not count.
    friend bool operator==(const ClipboardItem &a, const ClipboardItem &b);
};

QString clipboardTypeString(ClipboardItem::ClipboardType type);
std::optional<ClipboardItem::ClipboardType> clipboardTypeFromString(QStringView text);

} // namespace sw
