#pragma once

#include "platform/LinkMetadataProvider.h"

#include <QObject>

class QNetworkAccessManager;

namespace sw {

// Link metadata over HTTP(S): reads the page's title, preview picture and icon.
// Only http and https are fetched, for the page, every redirect and the pictures; at most five
// redirects, never from https down to http; no cookies, no credentials (also none from the
// address), TLS peers verified. The timeout covers the whole fetch: when it runs out during the
// page the fetch fails; during the pictures, the page's metadata is kept without the late ones.
// Main thread only.
class NetworkLinkMetadataProvider : public QObject, public LinkMetadataProvider
{
public:
    struct Limits
    {
        qint64 pageBytes = 2 * 1024 * 1024;   // more HTML is not read
        qint64 imageBytes = 10 * 1024 * 1024; // a larger picture is left out
        qint64 iconBytes = 1024 * 1024;       // a larger icon is left out
        int maxRedirects = 5;
        int maxIconAttempts = 3; // declared icons, then /favicon.ico
    };

    explicit NetworkLinkMetadataProvider(QObject *parent = nullptr);
    explicit NetworkLinkMetadataProvider(Limits limits, QObject *parent = nullptr);
    ~NetworkLinkMetadataProvider() override;

    void fetch(const QUrl &url, std::chrono::milliseconds timeout, Completion completion) override;

    // http or https with a host: the only addresses ever requested.
    static bool isFetchable(const QUrl &url);

private:
    Limits m_limits;
    QNetworkAccessManager *m_manager;
    QObject *m_jobs; // parent of the fetches in flight
};

} // namespace sw
