/*
 * Runs the proxy listener on its own thread and writes its port into the flags the web engine
 * reads at its start. The first use creates the single guard, whose constructor returns only after
 * the attempt to listen, so the port is known by then. The page calls go straight to the policy
 * object that the listener also holds, which is how an admission made here affects connections
 * judged there.
 */
#include "preview/WebConnectionGuard.h"

#include "platform/Log.h"
#include "preview/WebConnectionListener.h"

#include <QCoreApplication>

namespace sw {

WebConnectionGuard::WebConnectionGuard()
    : QObject(QCoreApplication::instance())
{
    m_thread.setObjectName(QStringLiteral("web connections"));
    m_server = new WebConnectionListener(m_policy);
    // Works only for an object without a parent, so the listener is created without one.
    m_server->moveToThread(&m_thread);
    // The listener is deleted as its thread ends, which is why the destructor does not delete it.
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
    // Listening has to happen on the listener's own thread. The blocking call makes m_port ready
    // to read without a lock, and it would hang if the thread were not started first. On failure
    // m_port stays 0, which prepareEngine() reads as not listening.
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            if (m_server->listen(QHostAddress::LocalHost))
                m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

WebConnectionGuard::~WebConnectionGuard()
{
    m_thread.quit();
    // A QThread must not be destroyed while it runs, and m_thread goes right after this body.
    m_thread.wait();
}

WebConnectionGuard &WebConnectionGuard::instance()
{
    // Parented to the application, which ends it (and its thread) on the way out.
    static WebConnectionGuard *guard = new WebConnectionGuard;
    return *guard;
}

bool WebConnectionGuard::prepareEngine()
{
    WebConnectionGuard &guard = instance();
    if (guard.m_port == 0) {
        logLine(QStringLiteral("[WebPageView] The web page's connection guard could not start"));
        return false;
    }
    // Read once, when the engine starts; what the user set before stays, ours comes last and wins.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=socks5://127.0.0.1:" + QByteArray::number(guard.m_port) +
             " --proxy-bypass-list=<-loopback>"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    return true;
}

std::shared_ptr<void> WebConnectionGuard::admitPage(const QUrl &url)
{
    return instance().m_policy->admitPage(url);
}

std::optional<bool> WebConnectionGuard::pageIsLocal(const QUrl &url)
{
    return instance().m_policy->pageIsLocal(url);
}

bool WebConnectionGuard::settlePage(const QUrl &url)
{
    return instance().m_policy->settlePage(url);
}

void WebConnectionGuard::mapHostForTesting(const QString &name,
                                           const QList<WebConnectionPolicy::TestAnswer> &answers,
                                           std::chrono::milliseconds delay)
{
    instance().m_policy->mapHostForTesting(name, answers, delay);
}

void WebConnectionGuard::addOwnAddressForTesting(const QHostAddress &address)
{
    instance().m_policy->addOwnAddressForTesting(address);
}

} // namespace sw
