#include "preview/WebConnectionPolicy.h"

#include "preview/LocalNetworkAddress.h"

#include <algorithm>

namespace sw {

std::shared_ptr<void> WebConnectionPolicy::admitPage(const QString &host)
{
    const QString key = canonicalHost(host);
    {
        QMutexLocker lock(&m_mutex);
        ++m_pages[key];
    }
    return std::shared_ptr<void>(nullptr, [self = shared_from_this(), key](void *) {
        QMutexLocker lock(&self->m_mutex);
        if (--self->m_pages[key] > 0)
            return;
        self->m_pages.remove(key);
        self->m_pageIsLocal.remove(key);
    });
}

QList<QHostAddress> WebConnectionPolicy::reachable(const QString &host,
                                                   const QList<QHostAddress> &addresses)
{
    QList<QHostAddress> publicOnes;
    std::copy_if(addresses.begin(), addresses.end(), std::back_inserter(publicOnes),
                 [](const QHostAddress &address) { return !isLocalNetworkAddress(address); });
    const QString key = canonicalHost(host);
    QMutexLocker lock(&m_mutex);
    if (m_pages.contains(key) && !m_pageIsLocal.contains(key))
        m_pageIsLocal.insert(key, publicOnes.size() != addresses.size());
    const bool localPageShown =
        std::any_of(m_pageIsLocal.cbegin(), m_pageIsLocal.cend(), [](bool local) { return local; });
    return localPageShown ? addresses : publicOnes;
}

void WebConnectionPolicy::mapHostForTesting(const QString &name, const Endpoint &endpoint)
{
    QMutexLocker lock(&m_mutex);
    m_testEndpoints.insert(canonicalHost(name), endpoint);
}

std::optional<WebConnectionPolicy::Endpoint>
WebConnectionPolicy::testEndpoint(const QString &host) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_testEndpoints.constFind(canonicalHost(host));
    if (it == m_testEndpoints.constEnd())
        return std::nullopt;
    return *it;
}

QString WebConnectionPolicy::canonicalHost(QString host)
{
    host = host.toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (QHostAddress address; address.setAddress(host))
        return address.toString();
    return host;
}

} // namespace sw
