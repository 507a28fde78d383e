#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <memory>

namespace sw {

// Refuses a previewed page's requests to this machine and its local networks (see
// preview/LocalNetworkAddress.h) early, by their address: frames, pictures, scripts' fetches and
// WebSockets. When the page the user asked for is itself on such an address (a copied local
// link), only what that page's own origin asks of its own origin passes; what a frame or script
// from elsewhere inside it asks, even of the page's own origin, is refused the same way; so are
// all its WebSockets there once it holds such a frame (the engine does not say which frame opens
// a WebSocket). It is
// the first of two layers: the engine connects only through preview/WebConnectionGuard, which
// judges the address each connection really goes to (redirects this filter is not always shown,
// names that resolve here). Host names are looked up on a thread of their own and the answer is
// kept; a request waits at most LookupWait for it, after which the guard alone decides.
// Installed on one preview's profile; main thread only.
class LocalNetworkGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds LookupWait{50};

    explicit LocalNetworkGuard(QObject *parent = nullptr);

    // The page the user asked for: whether its own host is local decides for all its requests.
    void setPage(const QUrl &url);
    bool allowsLocalNetwork() const { return m_allowsLocal; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    struct Lookups
    {
        QMutex mutex;
        QHash<QString, bool> local; // host → whether every one of its addresses is local
        QSet<QString> pending;
    };

    bool isLocalHost(const QString &host);
    // Whether the request is the page's own origin asking for its own origin.
    bool isPagesOwn(const QWebEngineUrlRequestInfo &info);

    std::shared_ptr<Lookups> m_lookups = std::make_shared<Lookups>();
    QString m_pageOrigin;
    bool m_allowsLocal = false;
    bool m_holdsOtherFrames = false; // a frame from another origin was asked for
};

} // namespace sw
