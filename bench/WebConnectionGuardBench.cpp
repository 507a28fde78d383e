// A web page's download through the connection guard's relay, against the same download
// straight from the server: what the guard costs the live preview.
#include "preview/GuardedConnection.h"
#include "preview/WebConnectionPolicy.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 PageBytes = 16 * 1024 * 1024;

// On a thread of its own: a server that sends PageBytes to each connection and closes, and the
// guard in front of it.
struct Servers
{
    QThread thread;
    QTcpServer *source = nullptr;
    QTcpServer *guard = nullptr;
    std::shared_ptr<sw::WebConnectionPolicy> policy = std::make_shared<sw::WebConnectionPolicy>();

    Servers()
    {
        source = new QTcpServer;
        guard = new QTcpServer;
        source->moveToThread(&thread);
        guard->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, source, &QObject::deleteLater);
        QObject::connect(&thread, &QThread::finished, guard, &QObject::deleteLater);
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
        QObject::connect(guard, &QTcpServer::newConnection, guard, [this] {
            while (QTcpSocket *client = guard->nextPendingConnection())
                new sw::GuardedConnection(client, policy, guard);
        });
        thread.start();
        QMetaObject::invokeMethod(
            source, [this] { source->listen(QHostAddress::LocalHost); },
            Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(
            guard, [this] { guard->listen(QHostAddress::LocalHost); },
            Qt::BlockingQueuedConnection);
        policy->mapHostForTesting(QStringLiteral("page.test"),
                                  {QHostAddress(QHostAddress::LocalHost), source->serverPort()});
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

} // namespace
