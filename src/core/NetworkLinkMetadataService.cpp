/*
 * Turns the text of a link into a shared metadata record. fetch() parses the text to a URL and
 * looks for it in m_cache, then in m_waiting; only a URL found in neither starts new work. The
 * provider's result goes to handleFetchedMetadata(), which has the pictures processed in the
 * background and brings the record back to finish(). Each path after the insert into m_waiting has
 * to end in finish(): an entry left there would make later requests for that URL wait without a
 * fetch.
 */
#include "core/NetworkLinkMetadataService.h"

#include "core/UrlText.h"
#include "platform/ImageUtils.h"
#include "platform/Scheduler.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

namespace sw {

namespace {

// Beyond this a lossless format would need hundreds of megabytes to decode; JPEG decodes at
// reduced size and is exempt.
constexpr qint64 MaxSourcePixels = 50'000'000;

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool tooLargeToDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The cast comes before the multiplication, so large sides cannot overflow int. The test is
    // strict: 10000 x 5000 is exactly the limit and passes, 10000 x 5001 does not. An unreadable
    // size also passes and is left to the thumbnail step.
    return size.isValid() && qint64(size.width()) * size.height() > MaxSourcePixels &&
           reader.format() != "jpeg";
}

// JPEG has no transparency; a transparent logo would otherwise turn black.
QImage onWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    // The painter works in logical units: with a ratio of 2 on the source alone, the picture would
    // cover only a quarter of the canvas.
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace

NetworkLinkMetadataService::NetworkLinkMetadataService(
    std::unique_ptr<LinkMetadataProvider> provider, const LinkImageStore &store,
    Scheduler &scheduler, std::chrono::milliseconds fetchTimeout)
    : m_provider(std::move(provider))
    , m_store(store)
    , m_scheduler(scheduler)
    , m_fetchTimeout(fetchTimeout)
{
}

NetworkLinkMetadataService::~NetworkLinkMetadataService() = default;

void NetworkLinkMetadataService::fetch(const QString &text, Completion completion)
{
    const std::optional<QUrl> parsed = parseURL(text);
    // Null here means no URL at all; a URL whose fetch fails gives a non-null record instead.
    if (!parsed) {
        completion(nullptr);
        return;
    }
    const QUrl url = *parsed;
    if (const auto hit = m_cache.constFind(url); hit != m_cache.constEnd()) {
        completion(*hit);
        return;
    }
    if (const auto inFlight = m_waiting.find(url); inFlight != m_waiting.end()) {
        inFlight->append(std::move(completion));
        return;
    }
    // Entered before the provider is called, so finish() finds the completion even if the answer
    // comes at once.
    m_waiting.insert(url, {std::move(completion)});
    if (!isWebAddress(url)) {
        // Files, other protocols and scheme-less text are never fetched.
        handleFetchedMetadata(url,
                              LinkMetadataResult::failure(QStringLiteral("not a web address")));
        return;
    }
    m_provider->fetch(
        url, m_fetchTimeout,
        [guard = QPointer<NetworkLinkMetadataService>(this), url](LinkMetadataResult result) {
            if (guard)
                guard->handleFetchedMetadata(url, std::move(result));
        });
}

void NetworkLinkMetadataService::handleFetchedMetadata(const QUrl &url, LinkMetadataResult result)
{
    if (!result.metadata) {
        // A failure is not remembered: the next request fetches again.
        const LinkMetadataPtr empty =
            std::make_shared<const LinkMetadata>(std::nullopt, url, false, false);
        m_scheduler.post(this, [this, url, empty] { finish(url, empty); });
        return;
    }
    // The work captures copies and no service pointer; only the second lambda touches m_cache and
    // m_waiting.
    m_scheduler.background(
        [url, store = m_store, metadata = std::move(*result.metadata)] {
            const QByteArray image =
                downscaledImageData(metadata.imageData, ImageEncoding::JPEG, ImageMaxPixels);
            const QByteArray icon =
                downscaledImageData(metadata.iconData, ImageEncoding::PNG, IconMaxPixels);
            return LinkMetadata::fromFetched(metadata.title, url, image, icon, store);
        },
        this,
        [this, url](LinkMetadataPtr record) {
            // Cached before finish(), so a completion that asks for the same URL again is answered
            // from the cache.
            m_cache.insert(url, record);
            finish(url, record);
        });
}

void NetworkLinkMetadataService::finish(const QUrl &url, const LinkMetadataPtr &record)
{
    // The entry is removed first, so a completion that calls fetch() for this URL again changes
    // m_waiting and not the list being walked here.
    const QList<Completion> completions = m_waiting.take(url);
    for (const Completion &completion : completions)
        completion(record);
}

QByteArray NetworkLinkMetadataService::downscaledImageData(const QByteArray &bytes,
                                                           ImageEncoding encoding, int maxPixels)
{
    if (bytes.isEmpty() || tooLargeToDecode(bytes))
        return {};
    const QImage picture = ImageUtils::thumbnail(bytes, maxPixels);
    if (picture.isNull())
        return {};
    if (encoding == ImageEncoding::JPEG)
        return ImageUtils::encodeJPEG(onWhite(picture), JPEGQuality);
    return ImageUtils::encodePNG(picture);
}

} // namespace sw
