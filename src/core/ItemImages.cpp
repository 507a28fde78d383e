/*
 * Loads, decodes and caches the pictures shown for items. Full images and thumbnails take the same
 * path: look in the cache by item id, else get the bytes from the item or its file, decode them
 * and keep the result. Size texts avoid decoding where the caption or the image header is enough.
 * The caches are shared by the whole process and know nothing of the files, so whoever changes or
 * removes an image must call forgetImage().
 */
#include "core/ItemImages.h"

#include "core/ImageStore.h"
#include "platform/BlobFile.h"
#include "platform/BoundedCache.h"
#include "platform/ByteSizes.h"
#include "platform/IdKey.h"
#include "platform/ImageUtils.h"
#include "platform/Workspace.h"

#include <QBuffer>

namespace sw::ItemImages {

namespace {

using ImageCache = BoundedCache<IdKey, QImage>;
using IconCache = BoundedCache<QString, QIcon>;

// Costs are decoded pixels at 4 bytes each.
constexpr qsizetype FullImageCacheEntries = 3;
// An image of 4000 by 3000 pixels costs 48,000,000 bytes, nearly all of this.
constexpr qint64 FullImageCacheBytes = 50 * MiB;
constexpr qsizetype ThumbnailCacheEntries = 200;
// A full 440 by 440 thumbnail costs 774,400 bytes, so 129 of them fit and this limit is met before
// the count of 200.
constexpr qint64 ThumbnailCacheBytes = 96 * MiB;

ImageCache &imageCache()
{
    // A local static is made on first use, and the language makes that initialization thread-safe.
    static ImageCache cache(FullImageCacheEntries, FullImageCacheBytes);
    return cache;
}

ImageCache &thumbnailCache()
{
    static ImageCache cache(ThumbnailCacheEntries, ThumbnailCacheBytes);
    return cache;
}

// One icon per application: few enough to keep them all.
IconCache &appIconCache()
{
    static IconCache cache(IconCache::NoLimit, IconCache::NoLimit);
    return cache;
}

std::optional<QByteArray> itemBytes(const ClipboardItem &item, const ImageStore &store)
{
    // Bytes carried by the item itself come before the file, which is then not read at all.
    if (item.imageData)
        return item.imageData;
    return store.read(item.id);
}

qint64 pixelCost(const QImage &image)
{
    // Widened before multiplying, as 30000 by 30000 pixels at 4 bytes is 3,600,000,000, more than
    // an int holds.
    return qint64(image.width()) * image.height() * 4;
}

QString sizeText(qint64 width, qint64 height, const QString &separator)
{
    return QString::number(width) + separator + QString::number(height);
}

// Reads a whole number the way a lenient decimal scanner does: optional sign, digits only.
std::optional<qint64> readInteger(QString text)
{
    text = text.trimmed();
    bool ok = false;
    // A number too large for 64 bits also clears ok, so dimensionsText() then falls back to the
    // image header.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QImage loadImage(const ClipboardItem &item, const ImageStore &store)
{
    // Found by id alone, without comparing the bytes.
    if (auto hit = imageCache().object(item.id))
        return *hit;
    const auto bytes = itemBytes(item, store);
    if (!bytes)
        return {};
    const QImage image = ImageUtils::decode(*bytes);
    // A failure is not cached, so the next call reads and decodes again.
    if (image.isNull())
        return {};
    imageCache().insert(item.id, image, pixelCost(image));
    return image;
}

QImage loadThumbnail(const ClipboardItem &item, const ImageStore &store)
{
    if (auto hit = thumbnailCache().object(item.id))
        return *hit;
    const auto bytes = itemBytes(item, store);
    if (!bytes)
        return {};
    const QImage image = ImageUtils::thumbnail(*bytes);
    if (image.isNull())
        return {};
    thumbnailCache().insert(item.id, image, pixelCost(image));
    return image;
}

std::optional<QImage> cachedThumbnail(const QUuid &id)
{
    return thumbnailCache().object(id);
}

std::optional<QString> dimensionsText(const ClipboardItem &item, const ImageStore &store)
{
    const QString separator = QStringLiteral(" \u00D7 ");
    // "640×480" gives two pieces and is shown as "640 × 480"; a caption without the sign gives one
    // piece at most and goes on to the header.
    const QStringList pieces = item.content.head().split(QChar(0x00D7), Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        const auto w = readInteger(pieces[0]);
        const auto h = readInteger(pieces[1]);
        if (w && h)
            return sizeText(*w, *h, separator);
    }
    // Only the header is read: cards ask for this on the main thread, and a stored image can be
    // hundreds of megabytes.
    std::optional<QSize> size;
    if (item.imageData) {
        QBuffer buffer;
        buffer.setData(*item.imageData);
        buffer.open(QIODevice::ReadOnly);
        size = ImageUtils::headerPixelSize(&buffer);
    } else if (const auto file = BlobFile::openRegular(store.filePath(item.id))) {
        size = ImageUtils::headerPixelSize(file.get());
    }
    if (!size)
        return std::nullopt;
    return sizeText(size->width(), size->height(), separator);
}

QString imageCaption(const QByteArray &bytes)
{
    const auto size = ImageUtils::pixelSize(bytes);
    if (!size)
        return QStringLiteral("Image");
    return sizeText(size->width(), size->height(), QString(QChar(0x00D7)));
}

QIcon appIcon(const std::optional<QString> &bundleIdentifier, const Workspace &workspace)
{
    if (!bundleIdentifier)
        return {};
    if (auto hit = appIconCache().object(*bundleIdentifier))
        return *hit;
    // An application that is not found leaves no entry, so its icon can still turn up on a later
    // call.
    if (!workspace.applicationPath(*bundleIdentifier))
        return {};
    const QIcon icon = workspace.iconForApplication(*bundleIdentifier);
    appIconCache().insert(*bundleIdentifier, icon);
    return icon;
}

void cacheAppIcon(const QString &bundleIdentifier, const QIcon &icon)
{
    appIconCache().insert(bundleIdentifier, icon);
}

void forgetImage(const QUuid &id)
{
    // Both caches are keyed by the same id, and clearing just one would leave an outdated picture
    // in the other.
    imageCache().remove(id);
    thumbnailCache().remove(id);
}

} // namespace sw::ItemImages
