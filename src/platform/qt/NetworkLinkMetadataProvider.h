#pragma once

#include "platform/LinkMetadataProvider.h"

#include <QHostAddress>
#include <QObject>

#include <functional>

class QNetworkAccessManager;

namespace sw {

// Link metadata over HTTP(S): reads the page's title, preview picture and icon.
// Only http and https are fetched, for the page, every redirect and the pictures; at most five
// redirects, never from https down to http; no cookies, no credentials (also none from the
// address), TLS peers verified. Before each request the host's addresses are checked (a literal
// address, or every answer of the name lookup) and the request goes to a checked address: a
// host on this machine or its link (loopback, link-local) is never reached. The timeout covers the
// whole fetch: when it runs out during the page the fetch fails; during the pictures, the page's
// metadata is kept without the late ones. Main thread only.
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

    // Which addresses may be connected to; tests widen it to their own loopback server.
    using AddressFilter = std::function<bool(const QHostAddress &)>;

    explicit NetworkLinkMetadataProvider(QObject *parent = nullptr);
    NetworkLinkMetadataProvider(Limits limits, AddressFilter allowed, QObject *parent = nullptr);
    ~NetworkLinkMetadataProvider() override;

    void fetch(const QUrl &url, std::chrono::milliseconds timeout, Completion completion) override;

    // http or https with a host: the only addresses ever requested.
    static bool isFetchable(const QUrl &url);
    // Neither loopback (127.0.0.0/8, ::1), link-local (169.254.0.0/16, fe80::/10) nor
    // unspecified (0.0.0.0/8, ::), also in IPv4-mapped IPv6 form.
    static bool isAllowedAddress(const QHostAddress &address);

private:
    Limits m_limits;
    AddressFilter m_allowed;
    QNetworkAccessManager *m_manager;
    QObject *m_jobs; // parent of the fetches in flight
};

} // namespace sw
