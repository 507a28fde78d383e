/*
 * Holds a link's title, address and picture flags, and loads the pictures themselves only when
 * asked. fromFetched() writes the fetched bytes to the LinkImageStore; image() and icon() look in
 * a process-wide cache first, then read and decode the stored file and cache the result. The
 * cachedImage() and cachedIcon() variants stop after the cache, so they fit where no file may be
 * read.
 */
#include "core/LinkMetadata.h"

#include "core/LinkImageStore.h"
#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
#include "platform/BoundedCache.h"
#include "platform/ByteSizes.h"
#include "platform/ImageUtils.h"

namespace sw {

namespace {

// Pictures cost their decoded pixels at 4 bytes each, icons the size of their file.
constexpr qsizetype LinkImageCacheEntries = 60;
// At 4 bytes a pixel this holds about 12.5 million pixels: one picture of 4000 x 3000 costs
// 48,000,000 of the 50,331,648 bytes.
constexpr qint64 LinkImageCacheBytes = 48 * MiB;
constexpr qsizetype LinkIconCacheEntries = 30;
constexpr qint64 LinkIconCacheBytes = 5 * MiB;

BoundedCache<QString, QImage> &linkImageCache()
{
    static BoundedCache<QString, QImage> cache(LinkImageCacheEntries, LinkImageCacheBytes);
    return cache;
}

BoundedCache<QString, QImage> &linkIconCache()
{
    static BoundedCache<QString, QImage> cache(LinkIconCacheEntries, LinkIconCacheBytes);
    return cache;
}

} // namespace

LinkMetadata::LinkMetadata(std::optional<QString> title, QUrl url, bool hasImage, bool hasIcon)
    : m_title(std::move(title))
    , m_url(std::move(url))
    , m_hasImage(hasImage)
    , m_hasIcon(hasIcon)
{
}

// The flags tell which bytes were given, not whether the write worked. After a failed write
// image() or icon() finds no readable file and returns a null picture.
LinkMetadataPtr LinkMetadata::fromFetched(std::optional<QString> title, const QUrl &url,
                                          const QByteArray &imageBytes, const QByteArray &iconBytes,
                                          const LinkImageStore &store)
{
    if (!imageBytes.isEmpty())
        writeFileAtomically(store.imagePath(url), imageBytes);
    if (!iconBytes.isEmpty())
        writeFileAtomically(store.iconPath(url), iconBytes);
    return std::make_shared<const LinkMetadata>(std::move(title), url, !imageBytes.isEmpty(),
                                                !iconBytes.isEmpty());
}

QImage LinkMetadata::image(const LinkImageStore &store) const
{
    if (!m_hasImage)
        return {};
    const QString key = m_url.toString(QUrl::FullyEncoded);
    if (auto hit = linkImageCache().object(key))
        return *hit;
    const auto bytes = BlobFile::readAll(store.imagePath(m_url));
    // Neither a missing file nor one that does not decode is cached, so a later call tries the
    // file again.
    if (!bytes)
        return {};
    const QImage picture = ImageUtils::decode(*bytes);
    if (picture.isNull())
        return {};
    // The width is widened first, so the product is computed in 64 bits. A picture of 1200 x 630
    // costs 3,024,000.
    linkImageCache().insert(key, picture, qint64(picture.width()) * picture.height() * 4);
    return picture;
}

std::optional<QImage> LinkMetadata::cachedImage() const
{
    if (!m_hasImage)
        return std::nullopt;
    return linkImageCache().object(m_url.toString(QUrl::FullyEncoded));
}

std::optional<QImage> LinkMetadata::cachedIcon() const
{
    if (!m_hasIcon)
        return std::nullopt;
    return linkIconCache().object(m_url.toString(QUrl::FullyEncoded));
}

QImage LinkMetadata::icon(const LinkImageStore &store) const
{
    if (!m_hasIcon)
        return {};
    const QString key = m_url.toString(QUrl::FullyEncoded);
    if (auto hit = linkIconCache().object(key))
        return *hit;
    const auto bytes = BlobFile::readAll(store.iconPath(m_url));
    if (!bytes)
        return {};
    const QImage picture = ImageUtils::decode(*bytes);
    if (picture.isNull())
        return {};
    linkIconCache().insert(key, picture, bytes->size());
    return picture;
}

QString LinkMetadata::displayURL() const
{
    // For scheme https, host h and path /a/ the text goes from //h/a/ to h/a/ to h/a.
    QString text;
    if (m_url.isValid() && !m_url.scheme().isEmpty())
        text = m_url.toString(QUrl::RemoveScheme | QUrl::FullyEncoded);
    else
        text = m_url.toString(QUrl::FullyEncoded);
    if (text.startsWith(QLatin1String("//")))
        text.remove(0, 2);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

bool LinkMetadata::sameValue(const LinkMetadata &other) const
{
    return m_url == other.m_url && m_title == other.m_title;
}

} // namespace sw
