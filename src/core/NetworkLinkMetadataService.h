#pragma once

#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "platform/LinkMetadataProvider.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

namespace sw {

class Scheduler;

// Link previews fetched by a metadata provider: one fetch per address at a time, successful
// results remembered for the run, pictures scaled and written to the link-image store off the
// main thread. Addresses other than http and https give the empty record, like a failed fetch.
// Main thread only; completions run on the main thread.
class NetworkLinkMetadataService : public QObject, public LinkMetadataService
{
public:
    static constexpr std::chrono::milliseconds FetchTimeout{5000};
    static constexpr int ImageMaxPixels = 640;
    static constexpr int IconMaxPixels = 128;
    static constexpr int JPEGQuality = 82;

    enum class ImageEncoding { PNG, JPEG };

    NetworkLinkMetadataService(std::unique_ptr<LinkMetadataProvider> provider,
                               const LinkImageStore &store, Scheduler &scheduler,
                               std::chrono::milliseconds fetchTimeout = FetchTimeout);
    ~NetworkLinkMetadataService() override;

    void fetch(const QString &text, Completion completion) override;

    // The picture decoded, scaled to at most maxPixels on its longer side and encoded; empty when
    // the bytes are no picture or are too large to decode safely. Safe from any thread.
    static QByteArray downscaledImageData(const QByteArray &bytes, ImageEncoding encoding,
                                          int maxPixels);

private:
    void handleFetchedMetadata(const QUrl &url, LinkMetadataResult result);
    void finish(const QUrl &url, const LinkMetadataPtr &record);

    std::unique_ptr<LinkMetadataProvider> m_provider;
    // A copy: background work may still write files after the service is gone.
    const LinkImageStore m_store;
    Scheduler &m_scheduler;
    const std::chrono::milliseconds m_fetchTimeout;
    QHash<QUrl, LinkMetadataPtr> m_cache;
    // Requests waiting for a fetch in flight, in order of arrival.
    QHash<QUrl, QList<Completion>> m_waiting;
};

} // namespace sw
