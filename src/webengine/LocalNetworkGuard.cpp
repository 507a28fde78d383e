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

void LocalNetworkGuard::setPage(const QUrl &url)
{
    m_allowsLocal = !url.host().isEmpty() && isLocalHost(url.host());
}

void LocalNetworkGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (m_allowsLocal)
        return;
    const QString host = info.requestUrl().host();
    if (!host.isEmpty() && isLocalHost(host))
        info.block(true);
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
