// What the web engine's connections may reach: the policy's decisions, and the SOCKS5 relay
// that applies them, driven by Qt's own SOCKS5 client; who may use the relay, and what a flood
// of connections leaves behind.
#include "platform/LoopbackPeerOwner.h"
#include "preview/GuardedConnection.h"
#include "preview/LocalNetworkAddress.h"
#include "preview/WebConnectionListener.h"
#include "preview/WebConnectionPolicy.h"

#include "support/CoreFixture.h"

#include <QDir>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sw {
namespace {

QList<QHostAddress> addresses(std::initializer_list<const char *> texts)
{
    QList<QHostAddress> list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

TEST(WebConnectionPolicyTest, OnlyALocalPagesOwnHostAndPortReachTheLocalNetwork)
{
    auto policy = std::make_shared<WebConnectionPolicy>();
    const auto publicAddress = addresses({"93.184.216.34"});
    const auto loopback = addresses({"127.0.0.1"});
    const auto loopbackV6 = addresses({"::1"});

    // No page on this machine: only public addresses, also of a name that has both.
    EXPECT_EQ(policy->reachable(QStringLiteral("example.test"), 80, publicAddress), publicAddress);
    EXPECT_TRUE(policy->reachable(QStringLiteral("127.0.0.1"), 80, loopback).isEmpty());
    EXPECT_EQ(policy->reachable(QStringLiteral("mixed.test"), 80,
                                addresses({"10.0.0.7", "93.184.216.34", "fe80::1"})),
              publicAddress);

    // A public page whose name later resolves here (rebinding) stays public.
    auto publicPage = policy->admitPage(QUrl(QStringLiteral("http://Rebind.Test./")));
    EXPECT_EQ(policy->reachable(QStringLiteral("rebind.test"), 80, publicAddress), publicAddress);
    EXPECT_TRUE(policy->reachable(QStringLiteral("rebind.test"), 80, loopback).isEmpty());
    EXPECT_EQ(policy->pageIsLocal(QUrl(QStringLiteral("http://rebind.test:80/x"))), false);
    publicPage.reset();

    // A page on this machine, named as an address: while it is shown, its own host and port
    // reach it, and nothing else it holds reaches this machine: another port, another name or
    // address of it, a name answering here.
    auto localPage = policy->admitPage(QUrl(QStringLiteral("http://[::1]:8080/")));
    EXPECT_EQ(policy->reachable(QStringLiteral("::1"), 8080, loopbackV6), loopbackV6);
    const struct
    {
        const char *host;
        quint16 port;
        QList<QHostAddress> answers;
    } others[] = {
        {"::1", 8081, loopbackV6},      {"::1", 80, loopbackV6},
        {"127.0.0.1", 8080, loopback},  {"localhost", 8080, addresses({"127.0.0.1", "::1"})},
        {"frame.test", 8080, loopback}, {"frame.test", 80, addresses({"::1", "93.184.216.34"})},
    };
    for (const auto &other : others) {
        const QList<QHostAddress> reached =
            policy->reachable(QString::fromLatin1(other.host), other.port, other.answers);
        EXPECT_FALSE(std::any_of(reached.begin(), reached.end(),
                                 [](const QHostAddress &a) { return isLocalNetworkAddress(a); }))
            << other.host << ":" << other.port;
    }
    auto samePage = policy->admitPage(QUrl(QStringLiteral("http://[::1]:8080/other")));
    localPage.reset();
    EXPECT_EQ(policy->reachable(QStringLiteral("::1"), 8080, loopbackV6), loopbackV6)
        << "another view still shows it";
    samePage.reset();
    EXPECT_TRUE(policy->reachable(QStringLiteral("::1"), 8080, loopbackV6).isEmpty());

    // An internationalised name: the page's address and the engine's ASCII name are one host;
    // the scheme gives the port.
    auto named = policy->admitPage(QUrl(QStringLiteral("https://B\u00FCcher.test/")));
    EXPECT_EQ(policy->reachable(QStringLiteral("xn--bcher-kva.test"), 443, loopback), loopback);
    EXPECT_TRUE(policy->reachable(QStringLiteral("xn--bcher-kva.test"), 80, loopback).isEmpty());
}

// A page whose document goes elsewhere before the engine connected to its host (a redirect the
// engine makes up for an HTTPS-only host) is settled public: a later connection there, set off by
// whatever runs instead, never reaches this machine. A page judged already keeps its judgement.
TEST(WebConnectionPolicyTest, APageLeftBeforeItsFirstConnectionIsSettledPublic)
{
    auto policy = std::make_shared<WebConnectionPolicy>();
    const auto loopback = addresses({"127.0.0.1"});
    const QUrl left(QStringLiteral("http://left.test/"));
    auto leftPage = policy->admitPage(left);
    EXPECT_FALSE(policy->settlePage(left));
    EXPECT_EQ(policy->pageIsLocal(left), false);
    EXPECT_TRUE(policy->reachable(QStringLiteral("left.test"), 80, loopback).isEmpty());
    leftPage.reset();

    const QUrl wiki(QStringLiteral("http://wiki.test:8080/"));
    auto localPage = policy->admitPage(wiki);
    EXPECT_EQ(policy->reachable(QStringLiteral("wiki.test"), 8080, loopback), loopback);
    EXPECT_TRUE(policy->settlePage(wiki));
    EXPECT_EQ(policy->pageIsLocal(wiki), true);
    EXPECT_FALSE(policy->settlePage(QUrl(QStringLiteral("http://never-admitted.test/"))));
}

// A page's host by what its name answers, then what the page asks the engine to connect to:
// only a page whose every answer is this machine's (any address of its interfaces too) or its
// networks' reaches local addresses, and only at its own host and port. A name with a public
// and a loopback answer is public, and its page's own name leads only to the public address,
// now and later; a local page's name is never sent elsewhere later.
// The engine does not say which page a connection is for: while a local page and another page
// are both shown (a preview being replaced by the next, a second view), the local page's host
// and port wait, for either of them; once the local page is alone they lead there again, and once
// it is gone they follow the public rule. Nothing is judged before the first connection.
TEST(WebConnectionPolicyTest, ALocalPagesRightsWaitWhileAnotherPageIsShown)
{
    auto policy = std::make_shared<WebConnectionPolicy>();
    int changes = 0;
    QObject::connect(policy.get(), &WebConnectionPolicy::pagesChanged, [&changes] { ++changes; });
    const auto loopback = addresses({"127.0.0.1"});
    const QUrl wiki(QStringLiteral("http://wiki.test:8080/"));

    auto localPage = policy->admitPage(wiki);
    EXPECT_EQ(policy->pageIsLocal(wiki), std::nullopt);
    auto decision = policy->decide(QStringLiteral("WIKI.test."), 8080, loopback);
    EXPECT_EQ(decision.addresses, loopback);
    EXPECT_FALSE(decision.wait);
    EXPECT_EQ(policy->pageIsLocal(QUrl(QStringLiteral("http://wiki.test.:8080/other"))), true);

    for (const char *other : {"http://public.test/", "http://wiki.test:8081/"}) {
        SCOPED_TRACE(other);
        auto otherPage = policy->admitPage(QUrl(QString::fromLatin1(other)));
        decision = policy->decide(QStringLiteral("wiki.test"), 8080, loopback);
        EXPECT_TRUE(decision.wait);
        EXPECT_TRUE(decision.addresses.isEmpty());
        EXPECT_TRUE(policy->reachable(QStringLiteral("wiki.test"), 8080, loopback).isEmpty());
        otherPage.reset();
        EXPECT_EQ(policy->reachable(QStringLiteral("wiki.test"), 8080, loopback), loopback);
    }
    auto sameLocalPage = policy->admitPage(QUrl(QStringLiteral("http://wiki.test:8080/b")));
    EXPECT_EQ(policy->reachable(QStringLiteral("wiki.test"), 8080, loopback), loopback)
        << "two views of one page are one page";

    const int before = changes;
    localPage.reset();
    sameLocalPage.reset();
    EXPECT_EQ(changes, before + 1);
    decision = policy->decide(QStringLiteral("wiki.test"), 8080, loopback);
    EXPECT_FALSE(decision.wait);
    EXPECT_TRUE(decision.addresses.isEmpty());
    EXPECT_EQ(policy->pageIsLocal(wiki), std::nullopt);
}

TEST(WebConnectionPolicyTest, APageIsLocalOnlyWhenEveryAnswerIs)
{
    const QHostAddress own(QStringLiteral("203.0.113.9"));
    const QList<QHostAddress> publicOnes = addresses({"93.184.216.34", "2606:4700::6810:84e5"});
    struct Row
    {
        const char *name;
        QList<QHostAddress> answers;
        bool local;
    };
    const Row rows[] = {
        {"public only", publicOnes, false},
        {"public and loopback", addresses({"127.0.0.1", "93.184.216.34"}), false},
        {"loopback and public, IPv6", addresses({"::1", "93.184.216.34"}), false},
        {"public and this machine", {QHostAddress(QStringLiteral("93.184.216.34")), own}, false},
        {"public and loopback through NAT64", addresses({"64:ff9b::7f00:1", "93.184.216.34"}),
         false},
        {"loopback only", addresses({"127.0.0.1", "::1"}), true},
        {"this machine's interface address", {own}, true},
        {"the same, IPv4-mapped", addresses({"::ffff:203.0.113.9"}), true},
    };
    struct Target
    {
        QString host;
        quint16 port;
        QList<QHostAddress> answers;
    };
    QList<Target> targets = {
        {QStringLiteral("127.0.0.1"), 80, addresses({"127.0.0.1"})},
        {QStringLiteral("::1"), 80, addresses({"::1"})},
        {QStringLiteral("localhost"), 80, addresses({"127.0.0.1", "::1"})},
        {QStringLiteral("203.0.113.9"), 80, {own}},
        {QStringLiteral("::ffff:203.0.113.9"), 80, addresses({"::ffff:203.0.113.9"})},
        {QStringLiteral("64:ff9b::7f00:1"), 80, addresses({"64:ff9b::7f00:1"})},
        {QStringLiteral("::127.0.0.1"), 80, addresses({"::127.0.0.1"})},
        {QStringLiteral("mixed.test"), 80, addresses({"127.0.0.1", "93.184.216.34"})},
        {QStringLiteral("page.test"), 8080, addresses({"127.0.0.1"})},
    };
    for (const QHostAddress &mine : thisMachinesAddresses())
        targets.append({mine.toString(), 80, {mine}});
    const QList<QHostAddress> ownAddresses = thisMachinesAddresses() << own;

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto policy = std::make_shared<WebConnectionPolicy>();
        policy->addOwnAddressForTesting(own);
        auto page = policy->admitPage(QUrl(QStringLiteral("http://page.test/")));
        // The page itself: a public page only ever reaches its public answers.
        QList<QHostAddress> expected = row.answers;
        if (!row.local)
            expected.removeIf(
                [&](const QHostAddress &a) { return isLocalNetworkAddress(a, ownAddresses); });
        EXPECT_EQ(policy->reachable(QStringLiteral("page.test"), 80, row.answers), expected);
        // What the page asks for next: a frame, a picture, a fetch, a WebSocket, a redirect or a
        // navigation all become connections to such hosts, which no page opens.
        for (const Target &target : targets) {
            const QList<QHostAddress> reached =
                policy->reachable(target.host, target.port, target.answers);
            EXPECT_FALSE(std::any_of(reached.begin(), reached.end(), [&](const QHostAddress &a) {
                return isLocalNetworkAddress(a, ownAddresses);
            })) << target.host.toStdString();
        }
        // The page's own name, answering otherwise later.
        EXPECT_EQ(
            policy->reachable(QStringLiteral("page.test"), 80, addresses({"127.0.0.1"})).size(),
            row.local ? 1 : 0);
        EXPECT_EQ(
            policy->reachable(QStringLiteral("page.test"), 80, addresses({"93.184.216.34"})).size(),
            row.local ? 0 : 1);
    }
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
        // A documentation address, which counts as public, served on loopback.
        policy->mapHostForTesting(QStringLiteral("echo.test"),
                                  {{QHostAddress(QStringLiteral("203.0.113.7")),
                                    {QHostAddress(QHostAddress::LocalHost), echo.serverPort()}}});
        ASSERT_TRUE(guard.listen(QHostAddress::LocalHost));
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
    WebConnectionListener guard{policy};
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

// A local page on a name whose answer takes 300 ms: its connection, by any spelling of the name,
// waits for the answer and then reaches it. While another page is shown too, a connection to it
// reaches nothing: it waits until the other page goes, or is refused once the local page goes.
TEST_F(GuardedConnectionTest, ALocalPageIsReachedOnlyWhileItIsTheOnlyPageShown)
{
    using namespace std::chrono_literals;
    const QHostAddress loopback(QHostAddress::LocalHost);
    policy->mapHostForTesting(QStringLiteral("wiki.test"),
                              {{loopback, {loopback, echo.serverPort()}}}, 300ms);
    auto localPage = policy->admitPage(QUrl(QStringLiteral("http://wiki.test:8080/")));
    auto first = through(QStringLiteral("WIKI.test."), 8080);
    ASSERT_TRUE(connects(*first)) << first->errorString().toStdString();
    EXPECT_EQ(echo.connections, 1);

    for (const bool localPageGoesFirst : {false, true}) {
        SCOPED_TRACE(localPageGoesFirst ? "the local page goes first" : "the other page goes");
        const int before = echo.connections;
        auto otherPage = policy->admitPage(QUrl(QStringLiteral("http://public.test/")));
        auto socket = through(QStringLiteral("wiki.test"), 8080);
        bool failed = false;
        QObject::connect(socket.get(), &QTcpSocket::errorOccurred, [&failed] { failed = true; });
        // Long past the name's answer: still neither reached nor refused.
        EXPECT_FALSE(QTest::qWaitFor(
            [&] { return failed || socket->state() == QAbstractSocket::ConnectedState; }, 1000));
        EXPECT_EQ(echo.connections, before);
        if (localPageGoesFirst) {
            localPage.reset();
            EXPECT_TRUE(QTest::qWaitFor([&failed] { return failed; }, 10000));
            otherPage.reset();
        } else {
            otherPage.reset();
            EXPECT_TRUE(connects(*socket)) << socket->errorString().toStdString();
        }
    }
    EXPECT_EQ(echo.connections, 2);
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

// Runs `work` in a child process and waits, turning this thread's loop (where the guard runs),
// for its exit code; -1 when it did not end by itself.
int inChildProcess(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    if (child < 0 ||
        !QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000)) {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_in loopbackPort(quint16 port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// Every user of the machine can reach the guard's port: another user's process gets nothing
// through it, not even an answer to its greeting.
TEST_F(GuardedConnectionTest, AnotherUsersConnectionIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Trying another user's connection needs root, to switch to nobody";
    const sockaddr_in to = loopbackPort(guard.serverPort());
    const int code = inChildProcess([&to] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 3;
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval wait{10, 0};
        (void)::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(socket, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
            return 2;
        // A greeting, then CONNECT to echo.test port 80.
        static const char request[] = "\5\1\0"
                                      "\5\1\0\3\x09"
                                      "echo.test"
                                      "\0\x50";
        (void)::send(socket, request, sizeof request - 1, MSG_NOSIGNAL);
        char answer[16];
        const ssize_t got = ::read(socket, answer, sizeof answer);
        if (got > 0)
            return 1;
        return got == 0 || errno == ECONNRESET ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "1: answered, 2: neither answered nor closed, 3: no user switch";
    EXPECT_EQ(echo.connections, 0);
    EXPECT_EQ(guard.openConnections(), 0);

    // This user's own connection is served.
    auto socket = through(QStringLiteral("echo.test"), 80);
    EXPECT_TRUE(connects(*socket));
}

// A connection whose other end closed before its owner is asked: that end's socket lingers
// without a process (closing, later in TIME_WAIT), and the kernel names root as its owner, which
// a guard running as root took for its own. Nobody owns it.
TEST(LoopbackPeerOwnerTest, APeerThatIsGoneHasNoOwner)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const sockaddr_in to = loopbackPort(server.serverPort());
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    ASSERT_TRUE(server.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(loopbackPeerOwner(accepted->socketDescriptor()), std::optional<uid_t>(::geteuid()));

    ::close(peer);
    const std::optional<uid_t> owner = loopbackPeerOwner(accepted->socketDescriptor());
    EXPECT_FALSE(owner.has_value()) << *owner;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

class WebConnectionFloodTest : public test::CoreFixture
{
};

// Idle greetings from another process, many more than this process may hold descriptors: the
// guard keeps at most its cap and refuses the rest at once, and the program still copies, saves
// and starts threads (which need descriptors of their own). When the flood ends nothing stays.
TEST_F(WebConnectionFloodTest, AFloodOfIdleHandshakesLeavesTheProgramWorking)
{
    constexpr int Flood = 600;
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(openDescriptors() + 96);
    ASSERT_LT(lowered.rlim_cur, rlim_t(Flood));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto restore = qScopeGuard([&saved] { (void)::setrlimit(RLIMIT_NOFILE, &saved); });

    WebConnectionListener guard(std::make_shared<WebConnectionPolicy>());
    ASSERT_TRUE(guard.listen(QHostAddress::LocalHost));
    ASSERT_LT(guard.cap(), 96);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC | O_NONBLOCK), 0);
    const sockaddr_in to = loopbackPort(guard.serverPort());
    const pid_t flood = ::fork();
    if (flood == 0) {
        (void)::setrlimit(RLIMIT_NOFILE, &saved);
        std::vector<pollfd> waiting;
        for (int i = 0; i < Flood; ++i) {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(socket, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            waiting.push_back({socket, POLLOUT, 0});
        }
        // Greets each as it connects, for at most 15 s; then holds them all.
        for (int round = 0; round < 150 && !waiting.empty(); ++round) {
            (void)::poll(waiting.data(), waiting.size(), 100);
            std::erase_if(waiting, [](const pollfd &p) {
                if (p.revents == 0)
                    return false;
                (void)::send(p.fd, "\5\1\0", 3, MSG_NOSIGNAL);
                return true;
            });
        }
        (void)::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ASSERT_GT(flood, 0);
    const auto stop = qScopeGuard([flood] {
        ::kill(flood, SIGKILL);
        ::waitpid(flood, nullptr, 0);
    });
    char byte = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::read(ready[0], &byte, 1) == 1; }, 60000));
    ::close(ready[0]);
    ::close(ready[1]);
    QCoreApplication::processEvents();
    EXPECT_LE(guard.openConnections(), guard.cap());
    EXPECT_GT(guard.openConnections(), 0);

    startManager();
    copyText(QStringLiteral("after the flood"));
    EXPECT_EQ(contents().value(0), QStringLiteral("after the flood"));
    QSaveFile file(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("copied");
    EXPECT_TRUE(file.commit());
    bool ran = false;
    std::unique_ptr<QThread> thread(QThread::create([&ran] { ran = true; }));
    thread->start();
    thread->wait();
    EXPECT_TRUE(ran);

    ::kill(flood, SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.openConnections() == 0; }, 10000))
        << guard.openConnections();
}

} // namespace
} // namespace sw
