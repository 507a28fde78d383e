// What the web engine's connections may reach: the policy's decisions, and the SOCKS5 relay
// that applies them, driven by Qt's own SOCKS5 client.
#include "preview/GuardedConnection.h"
#include "preview/WebConnectionPolicy.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

QList<QHostAddress> addresses(std::initializer_list<const char *> texts)
{
    QList<QHostAddress> list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

TEST(WebConnectionPolicyTest, OnlyAShownLocalPageOpensTheLocalNetwork)
{
    auto policy = std::make_shared<WebConnectionPolicy>();
    const auto publicAddress = addresses({"93.184.216.34"});
    const auto loopback = addresses({"127.0.0.1"});

    // No page on this machine: only public addresses, also of a name that has both.
    EXPECT_EQ(policy->reachable(QStringLiteral("example.test"), publicAddress), publicAddress);
    EXPECT_TRUE(policy->reachable(QStringLiteral("127.0.0.1"), loopback).isEmpty());
    EXPECT_EQ(policy->reachable(QStringLiteral("mixed.test"),
                                addresses({"10.0.0.7", "93.184.216.34", "fe80::1"})),
              publicAddress);

    // A public page whose name later resolves here (rebinding) stays public.
    auto publicPage = policy->admitPage(QStringLiteral("Rebind.Test."));
    EXPECT_EQ(policy->reachable(QStringLiteral("rebind.test"), publicAddress), publicAddress);
    EXPECT_TRUE(policy->reachable(QStringLiteral("rebind.test"), loopback).isEmpty());

    // A page on this machine, named as an address: while it is shown, local addresses are open.
    auto localPage = policy->admitPage(QStringLiteral("[::1]"));
    EXPECT_TRUE(policy->reachable(QStringLiteral("127.0.0.1"), loopback).isEmpty())
        << "judged only once the engine connects to the page";
    EXPECT_EQ(policy->reachable(QStringLiteral("::1"), addresses({"::1"})), addresses({"::1"}));
    EXPECT_EQ(policy->reachable(QStringLiteral("127.0.0.1"), loopback), loopback);
    auto samePage = policy->admitPage(QStringLiteral("::1"));
    localPage.reset();
    EXPECT_EQ(policy->reachable(QStringLiteral("127.0.0.1"), loopback), loopback)
        << "another view still shows it";
    samePage.reset();
    EXPECT_TRUE(policy->reachable(QStringLiteral("127.0.0.1"), loopback).isEmpty());
}

// Answers each connection by echoing what it receives.
class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket,
                        [socket] { socket->write(socket->readAll()); });
            }
        });
    }
    int connections = 0;
};

class GuardedConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(echo.listen(QHostAddress::LocalHost));
        policy->mapHostForTesting(QStringLiteral("echo.test"),
                                  {QHostAddress(QHostAddress::LocalHost), echo.serverPort()});
        ASSERT_TRUE(guard.listen(QHostAddress::LocalHost));
        QObject::connect(&guard, &QTcpServer::newConnection, &guard, [this] {
            while (QTcpSocket *client = guard.nextPendingConnection())
                new GuardedConnection(client, policy, &guard);
        });
    }

    // A socket that reaches host:port through the guard, as the engine does.
    std::unique_ptr<QTcpSocket> through(const QString &host, quint16 port)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"),
                                       guard.serverPort()));
        socket->connectToHost(host, port);
        return socket;
    }

    // Whether it connected; the guard runs on this thread, so the wait must turn the loop.
    static bool connects(QTcpSocket &socket)
    {
        bool failed = false;
        const QMetaObject::Connection watch = QObject::connect(
            &socket, &QTcpSocket::errorOccurred, &socket, [&failed] { failed = true; });
        const bool settled = QTest::qWaitFor(
            [&] { return failed || socket.state() == QAbstractSocket::ConnectedState; }, 10000);
        QObject::disconnect(watch);
        return settled && !failed && socket.state() == QAbstractSocket::ConnectedState;
    }

    std::shared_ptr<WebConnectionPolicy> policy = std::make_shared<WebConnectionPolicy>();
    EchoServer echo;
    QTcpServer guard;
};

TEST_F(GuardedConnectionTest, APublicEndpointIsRelayedBothWaysWhole)
{
    auto socket = through(QStringLiteral("echo.test"), 80);
    ASSERT_TRUE(connects(*socket)) << socket->errorString().toStdString();
    // More than the relay holds at once, so it must pause and resume both ways.
    QByteArray sent(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 4096);
    socket->write(sent);
    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += socket->readAll();
            return received.size() >= sent.size();
        },
        30000))
        << received.size();
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(echo.connections, 1);
}

TEST_F(GuardedConnectionTest, ThisMachineIsRefusedByAddressAndByName)
{
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"),
                                QStringLiteral("::1"), QStringLiteral("0.0.0.0")}) {
        auto socket = through(host, echo.serverPort());
        EXPECT_FALSE(connects(*socket)) << host.toStdString();
    }
    EXPECT_EQ(echo.connections, 0);
}

TEST_F(GuardedConnectionTest, WhatIsNotSocksIsClosed)
{
    for (const QByteArray &garbage :
         {QByteArray("GET / HTTP/1.1\r\nHost: echo.test\r\n\r\n"), QByteArray(4096, '\5'),
          QByteArray("\5\1\0\5\1\0\3\0\0\0", 10)}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, guard.serverPort());
        ASSERT_TRUE(connects(socket));
        socket.write(garbage);
        EXPECT_TRUE(QTest::qWaitFor(
            [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000))
            << garbage.left(16).toHex().toStdString();
    }
    EXPECT_EQ(echo.connections, 0);
}

} // namespace
} // namespace sw
