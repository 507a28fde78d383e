#include "webengine/LocalNetworkGuard.h"

#include "preview/LocalNetworkAddress.h"

#include <QHostInfo>

#include <future>
#include <thread>

namespace sw {

LocalNetworkGuard::LocalNetworkGuard(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

namespace {

// A URL's origin, WebSockets counted with the web scheme they share a server with.
QString originOf(const QUrl &url)
{
    QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws"))
        scheme = QStringLiteral("http");
    else if (scheme == QLatin1String("wss"))
        scheme = QStringLiteral("https");
    const int port = url.port(scheme == QLatin1String("https")  ? 443
                              : scheme == QLatin1String("http") ? 80
                                                                : -1);
    return scheme + QLatin1String("://") + canonicalHostName(url.host()) + u':' +
           QString::number(port);
}

} // namespace

void LocalNetworkGuard::setPage(const QUrl &url)
{
    m_pageOrigin = originOf(url);
    m_allowsLocal = !url.host().isEmpty() && isLocalHost(url.host());
}

void LocalNetworkGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString host = info.requestUrl().host();
    if (host.isEmpty() || (m_allowsLocal && isPagesOwn(info)))
        return;
    if (isLocalHost(host))
        info.block(true);
}

bool LocalNetworkGuard::isPagesOwn(const QWebEngineUrlRequestInfo &info)
{
    const bool ownOrigin = originOf(info.requestUrl()) == m_pageOrigin;
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame && !ownOrigin)
        m_holdsOtherFrames = true;
    if (!ownOrigin)
        return false;
    // The engine names the page, not the frame, as a WebSocket's initiator.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeWebSocket &&
        m_holdsOtherFrames)
        return false;
    const QUrl initiator = info.initiator();
    // Without an initiator only what the engine asks for itself: the page's load, a reload, its
    // icon. A frame without an origin of its own (sandboxed, a data: document) has none either.
    if (initiator.isEmpty())
        return info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
               info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeFavicon;
    return originOf(initiator) == m_pageOrigin;
}

bool LocalNetworkGuard::isLocalHost(const QString &host)
{
    if (const auto known = isLocalNetworkHostWithoutLookup(host, thisMachinesAddresses()))
        return *known;
    const std::shared_ptr<Lookups> lookups = m_lookups;
    {
        QMutexLocker lock(&lookups->mutex);
        if (const auto it = lookups->local.constFind(host); it != lookups->local.constEnd())
            return *it;
        // One lookup per name at a time; until it answers the engine's own lookup decides.
        if (lookups->pending.contains(host))
            return false;
        lookups->pending.insert(host);
    }
    // A thread of its own: a resolver that hangs must not hold a shared pool's workers.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> local = answer->get_future();
    std::thread([lookups, host, answer] {
        const bool isLocal =
            isLocalNetworkHost(QHostInfo::fromName(host).addresses(), thisMachinesAddresses());
        {
            QMutexLocker lock(&lookups->mutex);
            lookups->pending.remove(host);
            lookups->local.insert(host, isLocal);
        }
        answer->set_value(isLocal);
    }).detach();
    if (local.wait_for(LookupWait) == std::future_status::ready)
        return local.get();
    return false;
}

} // namespace sw
