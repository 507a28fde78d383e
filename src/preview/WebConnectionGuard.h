#pragma once

#include "preview/WebConnectionPolicy.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace sw {

class WebConnectionListener;

// The web engine's only way out: a SOCKS5 proxy on this machine's loopback, on a thread of its
// own, that the engine is told to use for every connection (its loopback exception is turned
// off and WebRTC may send nothing around it). Each connection is judged by the address it
// really goes to (WebConnectionPolicy), so a redirect, a name that resolves to this machine or
// a connection opened ahead of a request cannot reach a local service, whatever the page's
// request filter was shown. It serves this user's own processes only, a bounded number of
// connections at once (WebConnectionListener). One per process, started before the engine;
// main thread only.
class WebConnectionGuard : public QObject
{
    Q_OBJECT
public:
    // Starts the guard and points the engine at it; must run before the engine starts. False,
    // with a log line, when it cannot listen: then the engine must not start.
    static bool prepareEngine();

    // Held while a page the user asked for is shown and the engine may serve what it fetched
    // for it: if its host is local, the page's own host and port may be reached there.
    static std::shared_ptr<void> admitPage(const QUrl &url);
    // Whether an admitted page's host and port were judged local (see WebConnectionPolicy).
    static std::optional<bool> pageIsLocal(const QUrl &url);
    // See WebConnectionPolicy::settlePage.
    static bool settlePage(const QUrl &url);

    // Tests: a name the guard answers itself (see WebConnectionPolicy::mapHostForTesting), and
    // an address counted as this machine's own.
    static void mapHostForTesting(const QString &name,
                                  const QList<WebConnectionPolicy::TestAnswer> &answers,
                                  std::chrono::milliseconds delay = {});
    static void addOwnAddressForTesting(const QHostAddress &address);

    ~WebConnectionGuard() override;

private:
    WebConnectionGuard();
    static WebConnectionGuard &instance();

    std::shared_ptr<WebConnectionPolicy> m_policy = std::make_shared<WebConnectionPolicy>();
    QThread m_thread;
    WebConnectionListener *m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace sw
