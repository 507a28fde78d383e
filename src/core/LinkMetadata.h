#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace sw {

class LinkImageStore;

// The preview of a link: page title and whether a picture and an icon are stored for it.
// Records are shared and immutable; items compare them by identity.
class LinkMetadata
{
public:
    // From stored values; touches no file.
    LinkMetadata(std::optional<QString> title, QUrl url, bool hasImage, bool hasIcon);
    // From fetched bytes: writes each given picture to the store (a write error is ignored).
    static std::shared_ptr<const LinkMetadata>
    fromFetched(std::optional<QString> title, const QUrl &url, const QByteArray &imageBytes,
                const QByteArray &iconBytes, const LinkImageStore &store);

    const std::optional<QString> &title() const { return m_title; }
    const QUrl &url() const { return m_url; }
    bool hasImage() const { return m_hasImage; }
    bool hasIcon() const { return m_hasIcon; }

    // Pictures read lazily through process-wide caches keyed by address; null when absent.
    QImage image(const LinkImageStore &store) const;
    QImage icon(const LinkImageStore &store) const;
    // The picture or icon when already decoded and cached; never reads a file.
    std::optional<QImage> cachedImage() const;
    std::optional<QImage> cachedIcon() const;
    // The address without scheme, leading "//" and one trailing "/".
    QString displayURL() const;

    // Value equality: same address and title (the flags are not compared).
    bool sameValue(const LinkMetadata &other) const;

private:
    std::optional<QString> m_title;
    QUrl m_url;
    bool m_hasImage;
    bool m_hasIcon;
};

using LinkMetadataPtr = std::shared_ptr<const LinkMetadata>;

} // namespace sw
