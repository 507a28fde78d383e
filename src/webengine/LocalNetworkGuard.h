#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <memory>

namespace sw {

// Keeps a previewed page away from this machine and its local networks (see
// preview/LocalNetworkAddress.h): every request of the page, its frames, pictures and scripts'
// fetches, to such an address is blocked, unless the page the user asked for is itself on one
// (a copied local link). Redirects are blocked when the engine passes them through here, which
// Qt WebEngine 6.4 does not always do for a sub-resource. Host names are looked up on a thread of
// their own and the answer is kept; a request waits at most LookupWait for it, after which the
// engine's own lookup decides (a resolver that slow cannot be told from a public one). Installed on
// one page; main thread only.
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
        QHash<QString, bool> local; // host → whether any of its addresses is local
        QSet<QString> pending;
    };

    bool isLocalHost(const QString &host);

    std::shared_ptr<Lookups> m_lookups = std::make_shared<Lookups>();
    bool m_allowsLocal = false;
};

} // namespace sw
