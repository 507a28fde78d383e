/*
 * Converts history items between the in-memory ClipboardItem and a flat stored record, and writes
 * that record as JSON. fromItem copies a live item into the record, toClipboardItem builds an item
 * back from it, and encode streams the fields to a JsonWriter. Optional members carry presence as
 * well as value: an unset one leaves its key out of the JSON. Rich text held inline as base64
 * never enters the rebuilt item; it goes to the RTFStore under the same id.
 */
#include "core/CodableClipboardItem.h"

#include "core/IsoDate.h"
#include "core/JsonWriter.h"
#include "core/RTFStore.h"
#include "core/UrlText.h"

namespace sw {

namespace {

// ClipboardItem's default constructor draws a random id (a system call); items made from
// stored ones copy a blank instead.
const ClipboardItem &blankItem()
{
    static const ClipboardItem blank;
    return blank;
}

// The canonical upper-case text of uuidString(), without building QStrings.
void writeUuid(const QUuid &id, char out[36])
{
    static const char hex[] = "0123456789ABCDEF";
    unsigned char bytes[16];
    // Shifting takes the integer fields most significant byte first on any host: data1 0x12345678
    // gives 12 34 56 78. data4 is already a byte array and is copied in order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(id.data1 >> (24 - 8 * i));
    bytes[4] = static_cast<unsigned char>(id.data2 >> 8);
    bytes[5] = static_cast<unsigned char>(id.data2);
    bytes[6] = static_cast<unsigned char>(id.data3 >> 8);
    bytes[7] = static_cast<unsigned char>(id.data3);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = id.data4[i];
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits. 32 digits and 4
        // dashes fill the 36 characters exactly, with no terminator.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        out[o++] = hex[bytes[i] >> 4];
        out[o++] = hex[bytes[i] & 0xF];
    }
}

} // namespace

// Leaves rtfBase64 unset, so a record made from a live item says only through hasRTF that rich
// text exists.
CodableClipboardItem CodableClipboardItem::fromItem(const ClipboardItem &item)
{
    CodableClipboardItem c;
    c.id = item.id;
    c.content = item.content;
    c.timestamp = item.timestamp;
    c.type = item.type;
    c.hasImage = item.hasImage;
    c.imageHash = item.imageHash;
    c.hasRTF = item.hasRTF;
    // An item without a list stays without one, while an empty list becomes a present, empty list.
    if (item.fileURLs) {
        QStringList paths;
        paths.reserve(item.fileURLs->size());
        for (const QUrl &url : *item.fileURLs)
            paths.append(url.toLocalFile());
        c.fileURLPaths = paths;
    }
    if (item.sourceApp)
        c.sourceApp = CodableSourceApp{item.sourceApp->bundleIdentifier, item.sourceApp->name};
    // No tags is stored as absent, which toClipboardItem turns back into an empty set.
    if (!item.detectedTags.isEmpty())
        c.detectedTags = item.detectedTags;
    // The link's address is not copied, because toClipboardItem parses it from the content again.
    if (item.linkMetadata) {
        c.linkFetched = true;
        c.linkTitle = item.linkMetadata->title();
        c.linkHasImage = item.linkMetadata->hasImage();
        c.linkHasIcon = item.linkMetadata->hasIcon();
    }
    return c;
}

ClipboardItem CodableClipboardItem::toClipboardItem(const RTFStore &rtfStore) const
{
    saveInlineRichText(rtfStore);
    return toClipboardItem();
}

void CodableClipboardItem::saveInlineRichText(const RTFStore &rtfStore) const
{
    if (!rtfBase64)
        return;
    // Decoding is strict: one invalid character fails the whole text, and nothing is saved.
    const auto decoded = QByteArray::fromBase64Encoding(rtfBase64->toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !rtfStore.exists(id))
        rtfStore.save(*decoded, id);
}

ClipboardItem CodableClipboardItem::toClipboardItem() const
{
    ClipboardItem item = blankItem();
    item.id = id;
    item.content = content;
    item.timestamp = timestamp;
    item.type = type;
    item.hasImage = hasImage;
    item.imageHash = imageHash;
    item.hasRTF = hasRTF;
    if (fileURLPaths) {
        QList<QUrl> urls;
        urls.reserve(fileURLPaths->size());
        for (const QString &path : *fileURLPaths)
            urls.append(QUrl::fromLocalFile(path));
        item.fileURLs = urls;
    }
    if (sourceApp)
        item.sourceApp = SourceApp{sourceApp->bundleIdentifier, sourceApp->name};
    // Metadata comes back only for a Url item marked as fetched whose text still parses as an
    // address.
    if (type == ClipboardItem::ClipboardType::Url && linkFetched.value_or(false)) {
        if (const auto url = parseURL(content.whole().text()))
            item.linkMetadata = std::make_shared<const LinkMetadata>(
                linkTitle, *url, linkHasImage.value_or(false), linkHasIcon.value_or(false));
    }
    item.detectedTags = detectedTags.value_or(ContentTags());
    return item;
}

bool operator==(const CodableClipboardItem &a, const CodableClipboardItem &b)
{
    // Comparing ids first settles most unequal pairs before the content is looked at. A new stored
    // field has to be added here, in both conversions and in encode.
    return a.id == b.id && a.content == b.content && a.timestamp == b.timestamp &&
           a.type == b.type && a.hasImage == b.hasImage && a.imageHash == b.imageHash &&
           a.hasRTF == b.hasRTF && a.fileURLPaths == b.fileURLPaths && a.sourceApp == b.sourceApp &&
           a.rtfBase64 == b.rtfBase64 && a.detectedTags == b.detectedTags &&
           a.linkFetched == b.linkFetched && a.linkTitle == b.linkTitle &&
           a.linkHasImage == b.linkHasImage && a.linkHasIcon == b.linkHasIcon;
}

bool CodableClipboardItem::encode(JsonWriter &w, TextPlace *place) const
{
    w.beginObject();
    // Offsets in TextPlace count from here, so they hold wherever the object lies in the output.
    const qsizetype object = w.size() - 1; // the '{'
    char idText[36];
    writeUuid(id, idText);
    w.key("id");
    w.asciiString(QByteArrayView(idText, 36));
    w.key("content");
    const qsizetype start = w.size() + 1; // past the opening quote
    const WholeText text = content.whole();
    // The history writer sees a failure by ItemText::failedReads() and takes the element out.
    w.string(text ? text.text() : content.head());
    // The end is exclusive and leaves out the closing quote. With '{' at byte 100, the opening
    // quote at 155 and five bytes of text, start is 56 and end is 61. Escapes count as written.
    if (place)
        *place = TextPlace{start - object, w.size() - 1 - object};
    char dateText[IsoDateMaxLength];
    w.key("timestamp");
    w.asciiString(QByteArrayView(dateText, formatIsoDate(timestamp, dateText)));
    w.field("type", clipboardTypeString(type));
    w.field("hasImage", hasImage);
    if (imageHash)
        w.field("imageHash", *imageHash);
    w.field("hasRTF", hasRTF);
    // Tests presence, not content: an empty list is written as an empty array.
    if (fileURLPaths) {
        w.key("fileURLPaths");
        w.beginArray();
        for (const QString &path : *fileURLPaths)
            w.string(path);
        w.endArray();
    }
    if (sourceApp) {
        w.key("sourceApp");
        w.beginObject();
        if (sourceApp->bundleIdentifier)
            w.field("bundleIdentifier", *sourceApp->bundleIdentifier);
        w.field("name", sourceApp->name);
        w.endObject();
    }
    if (rtfBase64)
        w.field("rtfBase64", *rtfBase64);
    if (detectedTags) {
        w.key("detectedTags");
        w.beginArray();
        for (const QString &tag : detectedTags->toStrings())
            w.string(tag);
        w.endArray();
    }
    // A stored false is written too; only an unset value drops the key.
    if (linkFetched)
        w.field("linkFetched", *linkFetched);
    if (linkTitle)
        w.field("linkTitle", *linkTitle);
    if (linkHasImage)
        w.field("linkHasImage", *linkHasImage);
    if (linkHasIcon)
        w.field("linkHasIcon", *linkHasIcon);
    w.endObject();
    // The object is closed even after a failed read, so the caller learns of it only from this
    // result.
    return text.isWhole();
}

} // namespace sw
