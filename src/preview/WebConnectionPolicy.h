#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace sw {

// Which addresses the web engine may connect to (see WebConnectionGuard): public ones always;
// this machine and its networks (preview/LocalNetworkAddress.h) only while a page the user asked
// for is itself on one. A page's host counts as local by its first answer, so a public name
// that later resolves to this machine (DNS rebinding) opens nothing. Safe from any thread.
class WebConnectionPolicy : public std::enable_shared_from_this<WebConnectionPolicy>
{
public:
    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0;
    };

    // Held while a page the user asked for is shown; the page's host is judged when the engine
    // first connects to it. The policy must be owned by a shared_ptr.
    std::shared_ptr<void> admitPage(const QString &host);

    // Of a host's addresses, those the engine may connect to; empty when none may be.
    QList<QHostAddress> reachable(const QString &host, const QList<QHostAddress> &addresses);

    // Tests: a name served at a fixed endpoint that counts as a public address.
    void mapHostForTesting(const QString &name, const Endpoint &endpoint);
    std::optional<Endpoint> testEndpoint(const QString &host) const;

    // A host as requests and page addresses both name it: lower case, no trailing dot or
    // brackets, an address in its canonical form.
    static QString canonicalHost(QString host);

private:
    mutable QMutex m_mutex;
    QHash<QString, int> m_pages;              // shown pages' hosts → how many pages show them
    QHash<QString, bool> m_pageIsLocal;       // those judged so far → whether local
    QHash<QString, Endpoint> m_testEndpoints; // tests only
};

} // namespace sw
