#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace sw {

// Which addresses the web engine may connect to (see WebConnectionGuard): public ones always;
// this machine (every address of its own interfaces too) and its networks
// (preview/LocalNetworkAddress.h) only for the host and port of a page the user asked for that
// is itself on one, never for anything else such a page holds (frames, scripts and fetches of
// other hosts or ports). A page's origin is local only when every answer for its host is
// local, and it is judged once, when the engine first connects to it, and kept while the page
// is admitted: a name that answers with a public and a local address is a public page, whose
// local answers are never used; a public name that later resolves here (DNS rebinding) opens
// nothing; a local page's host is never sent elsewhere later, so no one else's content runs in
// a page that opened the local network.
//
// The engine does not say which page a connection is for, so a local page's rights are usable
// only while no other page is shown: a connection to its host and port waits (decide()'s `wait`)
// while a page of another host or port is admitted too (a preview being replaced by the next,
// a second view), and pagesChanged() tells when to ask again. Safe from any thread.
class WebConnectionPolicy : public QObject, public std::enable_shared_from_this<WebConnectionPolicy>
{
    Q_OBJECT
public:
    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0; // 0: the port asked for
    };
    // Tests: one answer of a name, and where a connection to it really goes.
    struct TestAnswer
    {
        QHostAddress address;
        Endpoint servedAt;
    };

    // Held while a page the user asked for is shown, and as long as the engine may serve what it
    // fetched for it; the page's host and port (the scheme's when the address names none) are
    // judged when the engine first connects to them. The policy must be owned by a shared_ptr.
    std::shared_ptr<void> admitPage(const QUrl &url);

    struct Decision
    {
        QList<QHostAddress> addresses; // those that may be reached, in their order
        // The local page's own host and port while another page is shown: ask again once
        // pagesChanged(), until then nothing may be reached.
        bool wait = false;
    };
    // Of a host's addresses, those the engine may connect to at `port` now.
    Decision decide(const QString &host, quint16 port, const QList<QHostAddress> &addresses);
    // The same, empty also when the connection would have to wait.
    QList<QHostAddress> reachable(const QString &host, quint16 port,
                                  const QList<QHostAddress> &addresses);

    // Whether an admitted page's host and port were judged local; nothing before the engine's
    // first connection to them has been judged, or when the page is not admitted.
    std::optional<bool> pageIsLocal(const QUrl &url) const;
    // The admitted page's document left its host and port: judges them public unless judged
    // already (no later connection can then lend their local rights to what runs instead), and
    // gives whether they are local; false when the page is not admitted.
    bool settlePage(const QUrl &url);

    // Tests: a name the policy answers itself, each answer served at a loopback endpoint, and
    // addresses that count as this machine's own besides its interfaces'.
    // `delay`: how long the name takes to answer, as a slow name server would.
    void mapHostForTesting(const QString &name, const QList<TestAnswer> &answers,
                           std::chrono::milliseconds delay = {});
    void addOwnAddressForTesting(const QHostAddress &address);
    std::optional<QList<QHostAddress>> testAnswers(const QString &host) const;
    std::chrono::milliseconds testDelay(const QString &host) const;
    std::optional<Endpoint> testEndpoint(const QString &host, const QHostAddress &address) const;

    // A host as requests and page addresses both name it: lower case, no trailing dot or
    // brackets, an address in its canonical form, an internationalised name in ASCII.
    static QString canonicalHost(const QString &host);

Q_SIGNALS:
    // A page was admitted or let go: a connection told to wait asks again.
    void pagesChanged();

private:
    static QString originKey(const QString &host, quint16 port);
    static QString originKey(const QUrl &url);
    QList<QHostAddress> ownAddresses() const;

    mutable QMutex m_mutex;
    QHash<QString, int> m_pages;        // shown pages' hosts and ports → how many pages show them
    QHash<QString, bool> m_pageIsLocal; // those judged so far → whether local
    QHash<QString, QList<TestAnswer>> m_testAnswers;        // tests only
    QHash<QString, std::chrono::milliseconds> m_testDelays; // tests only
    QList<QHostAddress> m_testOwnAddresses;                 // tests only
};

} // namespace sw
