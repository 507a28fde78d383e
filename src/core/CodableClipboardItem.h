#pragma once

#include "core/ClipboardItem.h"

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

    friend bool operator==(const CodableSourceApp &, const CodableSourceApp &) = default;
};

// The stored form of a history item, shared by the history file and the export archive.
// Keys are written in a fixed order; optional keys only when present.
struct CodableClipboardItem
{
    QUuid id;
    ItemText content;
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
    // The same without the store: the conversion proper, which touches no file.
    ClipboardItem toClipboardItem() const;
    // Saves the rich text carried inline by old entries, unless the store has a file for the id.
    void saveInlineRichText(const RTFStore &rtfStore) const;

    // Where the content's bytes (between its quotes) went, counted from the object's '{'.
    struct TextPlace
    {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    // Answers false when the text could not be read whole: its head was written in its place.
    bool encode(JsonWriter &writer, TextPlace *place = nullptr) const;
    // Decoding is HistoryReader's (one pass over the file, no document tree). It fails on a
    // missing or mistyped required key, an unknown type or tag, a malformed id or date; a
    // missing hasRTF is recovered from the rich-text store.
    using RtfExists = std::function<bool(const QUuid &)>;

    // Equal when every stored field is, so both encode to the same bytes. Texts that share
    // their data compare without reading it.
    friend bool operator==(const CodableClipboardItem &a, const CodableClipboardItem &b);
};

} // namespace sw
