/*
 * Decides which addresses a connection may go to, from the pages admitted at that moment. Pages
 * are counted by host and port; the first decision or settlePage() for an admitted page fixes
 * whether it is local, and that verdict holds until its last admission is released. One mutex
 * guards the pages, the verdicts and the test data, and pagesChanged is emitted outside it, so
 * that a slot can call back in.
 */
#include "preview/WebConnectionPolicy.h"

#include "preview/LocalNetworkAddress.h"

namespace sw {

std::shared_ptr<void> WebConnectionPolicy::admitPage(const QUrl &url)
{
    const QString key = originKey(url);
    {
        QMutexLocker lock(&m_mutex);
        ++m_pages[key];
    }
    Q_EMIT pagesChanged();
    // The pointer itself is null and only its deleter matters: it runs when the last copy goes.
    // Test neither it nor its value to see whether a page is admitted. The captured self keeps the
    // policy alive until then.
    return std::shared_ptr<void>(nullptr, [self = shared_from_this(), key](void *) {
        {
            QMutexLocker lock(&self->m_mutex);
            // The same page admitted twice counts 2, so the first release leaves the page and its
            // verdict in place. The last one removes both, and a later admission is judged afresh.
            if (--self->m_pages[key] > 0)
                return;
            self->m_pages.remove(key);
            self->m_pageIsLocal.remove(key);
        }
        Q_EMIT self->pagesChanged();
    });
}

std::optional<bool> WebConnectionPolicy::pageIsLocal(const QUrl &url) const
{
    const QString key = originKey(url);
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_pageIsLocal.constFind(key); it != m_pageIsLocal.constEnd())
        return *it;
    return std::nullopt;
}

bool WebConnectionPolicy::settlePage(const QUrl &url)
{
    const QString key = originKey(url);
    QMutexLocker lock(&m_mutex);
    // A page that no connection has judged yet becomes not local, and decide() will not change
    // that later. A page that is not admitted gets no entry and yields false.
    if (m_pages.contains(key) && !m_pageIsLocal.contains(key))
        m_pageIsLocal.insert(key, false);
    return m_pageIsLocal.value(key, false);
}

QList<QHostAddress> WebConnectionPolicy::reachable(const QString &host, quint16 port,
                                                   const QList<QHostAddress> &addresses)
{
    Decision decision = decide(host, port, addresses);
    // Waiting and having nowhere to go look the same here, an empty list; use decide() to tell
    // them apart.
    return decision.wait ? QList<QHostAddress>{} : decision.addresses;
}

WebConnectionPolicy::Decision WebConnectionPolicy::decide(const QString &host, quint16 port,
                                                          const QList<QHostAddress> &addresses)
{
    const QList<QHostAddress> own = ownAddresses();
    QList<QHostAddress> publicOnes;
    QList<QHostAddress> localOnes;
    for (const QHostAddress &address : addresses)
        (isLocalNetworkAddress(address, own) ? localOnes : publicOnes).append(address);
    const QString key = originKey(host, port);
    QMutexLocker lock(&m_mutex);
    // Judged once, from the first addresses seen. If a name first gives a public address and later
    // a loopback one, the page stays not local and the later address is left out of the result.
    if (m_pages.contains(key) && !m_pageIsLocal.contains(key))
        m_pageIsLocal.insert(key, isLocalNetworkHost(addresses, own));
    // Only a local page's own host and port lead to the local network; whatever else a page
    // holds (frames, scripts, fetches, other ports of the same host) follows the public rule.
    if (!m_pageIsLocal.value(key, false))
        return {publicOnes, false};
    // Any other page shown meanwhile could be the one asking: the local page waits until it is
    // alone again.
    if (m_pages.size() > 1)
        return {{}, true};
    // A local page gets its local addresses alone; public ones under the same name are dropped.
    return {localOnes, false};
}

void WebConnectionPolicy::mapHostForTesting(const QString &name, const QList<TestAnswer> &answers,
                                            std::chrono::milliseconds delay)
{
    QMutexLocker lock(&m_mutex);
    m_testAnswers.insert(canonicalHost(name), answers);
    m_testDelays.insert(canonicalHost(name), delay);
}

std::chrono::milliseconds WebConnectionPolicy::testDelay(const QString &host) const
{
    QMutexLocker lock(&m_mutex);
    return m_testDelays.value(canonicalHost(host));
}

void WebConnectionPolicy::addOwnAddressForTesting(const QHostAddress &address)
{
    QMutexLocker lock(&m_mutex);
    m_testOwnAddresses.append(address);
}

std::optional<QList<QHostAddress>> WebConnectionPolicy::testAnswers(const QString &host) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_testAnswers.constFind(canonicalHost(host));
    // No value means the name is not mapped; a name mapped to no answers gives an empty list
    // instead.
    if (it == m_testAnswers.constEnd())
        return std::nullopt;
    QList<QHostAddress> addresses;
    for (const TestAnswer &answer : *it)
        addresses.append(answer.address);
    return addresses;
}

std::optional<WebConnectionPolicy::Endpoint>
WebConnectionPolicy::testEndpoint(const QString &host, const QHostAddress &address) const
{
    QMutexLocker lock(&m_mutex);
    for (const TestAnswer &answer : m_testAnswers.value(canonicalHost(host))) {
        if (answer.address == address)
            return answer.servedAt;
    }
    return std::nullopt;
}

QList<QHostAddress> WebConnectionPolicy::ownAddresses() const
{
    // This takes the mutex itself, so decide() calls it before locking.
    QList<QHostAddress> own = thisMachinesAddresses();
    QMutexLocker lock(&m_mutex);
    own += m_testOwnAddresses;
    return own;
}

QString WebConnectionPolicy::canonicalHost(const QString &host)
{
    return canonicalHostName(host);
}

QString WebConnectionPolicy::originKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    // The port is filled in and the scheme left out, so https with no port and wss with port 443
    // on one host share a key.
    return originKey(url.host(QUrl::FullyEncoded), quint16(url.port(secure ? 443 : 80)));
}

QString WebConnectionPolicy::originKey(const QString &host, quint16 port)
{
    // A space cannot occur in a host name, so host and port cannot run together.
    return canonicalHost(host) + u' ' + QString::number(port);
}

} // namespace sw
