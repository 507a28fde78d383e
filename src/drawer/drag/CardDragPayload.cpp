/*
 * Builds the mime data of a dragged card and answers requests for it. The constructor picks one
 * filler by item type, and the filler stores the public formats in the QMimeData base. The private
 * id format is not stored there: formats(), hasFormat() and retrieveData() each add it on top of
 * the base's answer, so the three must stay in agreement.
 */
#include "drawer/drag/CardDragPayload.h"

#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/PasteboardImageData.h"
#include "core/RTFStore.h"
#include "core/UrlText.h"
#include "platform/PasteboardTypes.h"

#include <QImage>

namespace sw {

CardDragPayload::CardDragPayload(const ClipboardItem &item, const ImageStore *images,
                                 const RTFStore *richText)
    : m_itemId(item.id)
{
    switch (item.type) {
    case ClipboardItem::ClipboardType::Text:
        addText(item, richText);
        break;
    case ClipboardItem::ClipboardType::Url:
        addLink(item);
        break;
    case ClipboardItem::ClipboardType::Image:
        addImage(item, images);
        break;
    case ClipboardItem::ClipboardType::File:
        addFiles(item);
        break;
    }
}

QByteArray CardDragPayload::itemIdBytes(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
}

void CardDragPayload::addText(const ClipboardItem &item, const RTFStore *richText)
{
    const WholeText text = item.content.whole();
    if (!text) {
        m_whole = false;
        return;
    }
    // Rich text is an extra: without a store, or when the read yields nothing, the plain text
    // below still goes out.
    if (item.hasRTF && richText) {
        if (const auto rtf = richText->read(item.id)) {
            setData(QStringLiteral("text/rtf"), *rtf);
            // The registered name; some Linux applications look only for this one.
            setData(QStringLiteral("application/rtf"), *rtf);
        }
    }
    setText(text.text());
}

void CardDragPayload::addLink(const ClipboardItem &item)
{
    const WholeText text = item.content.whole();
    if (!text) {
        m_whole = false;
        return;
    }
    // Text that does not parse as a URL is still offered as plain text.
    if (const auto url = parseURL(text.text()))
        setUrls({*url});
    setText(text.text());
}

void CardDragPayload::addImage(const ClipboardItem &item, const ImageStore *images)
{
    // The stored bytes come first; the item's own imageData is used only when the store gave none.
    std::optional<QByteArray> bytes = images ? images->read(item.id) : std::nullopt;
    if (!bytes && item.imageData && !item.imageData->isEmpty())
        bytes = item.imageData;
    if (bytes) {
        if (const auto normalised = pasteboardImageData(*bytes)) {
            const bool png = normalised->second == PasteboardType::PNG;
            // Anything not reported as PNG is labelled JPEG, so this relies on
            // pasteboardImageData() returning no third type.
            setData(png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"),
                    normalised->first);
            return;
        }
    }
    if (!images)
        return;
    // Reached when there were no bytes or they could not be normalised; the decoded image is then
    // offered instead, which needs the store.
    const QImage image = ItemImages::loadImage(item, *images);
    if (!image.isNull())
        setImageData(image);
}

void CardDragPayload::addFiles(const ClipboardItem &item)
{
    // An item without file URLs adds nothing, yet isWhole() stays true because only unreadable
    // text clears it.
    if (item.fileURLs && !item.fileURLs->isEmpty())
        setUrls(*item.fileURLs);
}

QStringList CardDragPayload::formats() const
{
    QStringList list = QMimeData::formats();
    list.prepend(PasteboardType::ClipboardItemId);
    return list;
}

bool CardDragPayload::hasFormat(const QString &mimeType) const
{
    return mimeType == PasteboardType::ClipboardItemId || QMimeData::hasFormat(mimeType);
}

QVariant CardDragPayload::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == PasteboardType::ClipboardItemId)
        return itemIdBytes(m_itemId);
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace sw
