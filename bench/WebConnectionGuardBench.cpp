// A web page's download through the connection guard's relay, against the same download
// straight from the server: what the guard costs the live preview. What opening one
// connection through it costs, with and without the look-up of the connecting process's owner.
// And the live preview's opening, from the view's making until its page has loaded.
#include "platform/LoopbackPeerOwner.h"
#include "platform/memory/ManualScheduler.h"
#include "preview/GuardedConnection.h"
#include "preview/WebConnectionGuard.h"
#include "preview/WebConnectionListener.h"
#include "preview/WebConnectionPolicy.h"
#include "preview/WebPageView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 PageBytes = 16 * 1024 * 1024;

// On a thread of its own: a server that sends PageBytes to each connection and closes, one
// that sends nothing, the guard in front of them, and the same relay without the guard's door
// (no owner look-up, no cap).
struct Servers
{
    QThread thread;
    QTcpServer *source = nullptr;
    QTcpServer *silent = nullptr;
    QTcpServer *guard = nullptr;
    QTcpServer *unchecked = nullptr;
    std::shared_ptr<sw::WebConnectionPolicy> policy = std::make_shared<sw::WebConnectionPolicy>();

    Servers()
    {
        source = new QTcpServer;
        silent = new QTcpServer;
        guard = new sw::WebConnectionListener(policy);
        unchecked = new QTcpServer;
        for (QTcpServer *server : {source, silent, guard, unchecked}) {
            server->moveToThread(&thread);
            QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        }
        QObject::connect(silent, &QTcpServer::newConnection, silent, [this] {
            while (QTcpSocket *socket = silent->nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        QObject::connect(source, &QTcpServer::newConnection, source, [this] {
            while (QTcpSocket *socket = source->nextPendingConnection()) {
                auto sent = std::make_shared<qint64>(0);
                const auto more = [socket, sent] {
                    static const QByteArray chunk(256 * 1024, 'x');
                    while (*sent < PageBytes && socket->bytesToWrite() < 1024 * 1024) {
                        socket->write(chunk);
                        *sent += chunk.size();
                    }
                    if (*sent >= PageBytes && socket->bytesToWrite() == 0)
                        socket->disconnectFromHost();
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                more();
            }
        });
        QObject::connect(unchecked, &QTcpServer::newConnection, unchecked, [this] {
            while (QTcpSocket *client = unchecked->nextPendingConnection())
                new sw::GuardedConnection(client, policy, unchecked);
        });
        thread.start();
        for (QTcpServer *server : {source, silent, guard, unchecked})
            QMetaObject::invokeMethod(
                server, [server] { server->listen(QHostAddress::LocalHost); },
                Qt::BlockingQueuedConnection);
        // Documentation addresses, which count as public, served on loopback.
        policy->mapHostForTesting(
            QStringLiteral("page.test"),
            {{QHostAddress(QStringLiteral("203.0.113.7")),
              {QHostAddress(QHostAddress::LocalHost), source->serverPort()}}});
        policy->mapHostForTesting(
            QStringLiteral("silent.test"),
            {{QHostAddress(QStringLiteral("203.0.113.8")),
              {QHostAddress(QHostAddress::LocalHost), silent->serverPort()}}});
    }
    ~Servers()
    {
        thread.quit();
        thread.wait();
    }
};

qint64 download(QTcpSocket &socket)
{
    qint64 received = 0;
    while (socket.waitForReadyRead(10000))
        received += socket.readAll().size();
    return received + socket.readAll().size();
}

void BM_PageDirect(benchmark::State &state)
{
    Servers servers;
    for (auto _ : state) {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, servers.source->serverPort());
        if (!socket.waitForConnected(10000) || download(socket) != PageBytes)
            state.SkipWithError("the page did not arrive whole");
    }
    state.SetBytesProcessed(state.iterations() * PageBytes);
}
BENCHMARK(BM_PageDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageThroughTheGuard(benchmark::State &state)
{
    Servers servers;
    for (auto _ : state) {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"),
                                      servers.guard->serverPort()));
        socket.connectToHost(QStringLiteral("page.test"), 80);
        if (!socket.waitForConnected(10000) || download(socket) != PageBytes)
            state.SkipWithError("the page did not arrive whole");
    }
    state.SetBytesProcessed(state.iterations() * PageBytes);
}
BENCHMARK(BM_PageThroughTheGuard)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a connection through the guard up to the relay, and closing it: argument 1 through
// the guard's door (the owner look-up and the cap), 0 straight to the relay.
void BM_ConnectionThroughTheGuard(benchmark::State &state)
{
    Servers servers;
    const quint16 port =
        state.range(0) != 0 ? servers.guard->serverPort() : servers.unchecked->serverPort();
    for (auto _ : state) {
        QTcpSocket socket;
        socket.setProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), port));
        socket.connectToHost(QStringLiteral("silent.test"), 80);
        if (!socket.waitForConnected(10000))
            state.SkipWithError("the connection was not relayed");
        socket.abort();
    }
}
BENCHMARK(BM_ConnectionThroughTheGuard)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The look-up of a connecting process's owner alone.
void BM_LoopbackPeerOwner(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!client.waitForConnected(10000) || !server.waitForNewConnection(10000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QTcpSocket *accepted = server.nextPendingConnection();
    for (auto _ : state) {
        if (!sw::loopbackPeerOwner(accepted->socketDescriptor()))
            state.SkipWithError("the owner was not found");
    }
}
BENCHMARK(BM_LoopbackPeerOwner)->Unit(benchmark::kMicrosecond);

// The engine wants, as root, no sandbox before the application.
const bool EnginePrepared = [] {
    sw::WebPageView::prepareApplication();
    return true;
}();

// Answers every request with a small page, on this thread.
class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
                        return;
                    static const QByteArray page =
                        "<!DOCTYPE html><html><head><title>Opened</title></head><body>"
                        "<p>A page to preview.</p></body></html>";
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

bool opens(const QUrl &url, sw::ManualScheduler &scheduler)
{
    auto view = std::make_unique<sw::WebPageView>(url, scheduler);
    view->resize(800, 560);
    view->show();
    scheduler.runPending();
    const QDeadlineTimer deadline(30000);
    while (view->isLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const bool loaded = !view->isLoading() && !view->showsFailurePage();
    view.reset();
    QCoreApplication::processEvents();
    return loaded;
}

// A link's live preview opened on a public page (a documentation address served here) until
// the page has loaded, and closed; the engine has started before.
void BM_WebPreviewOpen(benchmark::State &state)
{
    PageServer server;
    server.listen(QHostAddress::LocalHost);
    const QHostAddress loopback(QHostAddress::LocalHost);
    sw::WebConnectionGuard::mapHostForTesting(
        QStringLiteral("open.test"),
        {{QHostAddress(QStringLiteral("203.0.113.7")), {loopback, server.serverPort()}}});
    const QUrl url(QStringLiteral("http://open.test:%1/").arg(server.serverPort()));
    sw::ManualScheduler scheduler;
    if (!opens(url, scheduler)) {
        state.SkipWithError("the engine did not load the page");
        return;
    }
    for (auto _ : state) {
        if (!opens(url, scheduler))
            state.SkipWithError("the page did not load");
    }
}
BENCHMARK(BM_WebPreviewOpen)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
