// A link's live page: a page from a local server loads and shows its title; an address nobody
// answers and a load that outlasts the limit show the failure page; other schemes never load.
#include "preview/WebPageView.h"

#include "preview/WebConnectionGuard.h"

#include "platform/memory/ManualScheduler.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// Answers every request with one HTML page, or, when silent, takes the connection and never
// answers.
class LocalWebServer : public QTcpServer
{
public:
    explicit LocalWebServer(QByteArray page, bool silent = false)
        : m_page(std::move(page))
        , m_silent(silent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                if (m_silent)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_requests[socket] += socket->readAll();
                    if (!m_requests[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray path = m_requests[socket].split(' ').value(1);
                    paths.append(path);
                    if (path == "/redirect" && !redirectTo.isEmpty()) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirectTo +
                                      "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

    int connections = 0;
    QByteArrayList paths;  // of the requests answered
    QByteArray redirectTo; // where "/redirect" sends the asker, if set

private:
    QByteArray m_page;
    bool m_silent;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

class WebPageViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Chromium's sandbox refuses to run as root, which test machines often are.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    std::unique_ptr<WebPageView> makeView(const QUrl &url)
    {
        auto view = std::make_unique<WebPageView>(url, scheduler);
        view->resize(800, 560);
        view->show();
        scheduler.runPending();
        return view;
    }

    static bool settles(const WebPageView &view)
    {
        return QTest::qWaitFor([&view] { return !view.isLoading(); }, 60000);
    }

    static QString pageText(WebPageView &view)
    {
        std::optional<QString> text;
        view.plainText([&text](const QString &t) { text = t; });
        EXPECT_TRUE(QTest::qWaitFor([&text] { return text.has_value(); }, 10000))
            << "the page's text never came";
        return text.value_or(QString());
    }

    static void expectFailurePage(WebPageView &view)
    {
        ASSERT_TRUE(settles(view));
        EXPECT_TRUE(view.showsFailurePage());
        const QString text = pageText(view);
        EXPECT_TRUE(text.contains(QStringLiteral("This page couldn\u2019t be loaded")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("Check your connection, or open the link in your browser.")))
            << text.toStdString();
    }

    ManualScheduler scheduler;
};

// The tests that run the engine. The system's engine fails AddressSanitizer's checks by itself
// (a new/delete size mismatch when a page goes, leaks of its own): the sanitizer build skips them.
class LiveWebPageTest : public WebPageViewTest
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the web engine does not run under AddressSanitizer";
#endif
    }
};

TEST(WebFailurePageTest, IsTheFixedDocument)
{
    const QByteArray page = WebPageView::failurePage();
    EXPECT_EQ(page.size(), 529);
    const QString text = QString::fromUtf8(page);
    EXPECT_EQ(text.toUtf8(), page) << "valid UTF-8";
    for (const char *part :
         {"<meta name=\"color-scheme\" content=\"light dark\">", "font: 13px system-ui",
          "display: flex", "height: 100vh", "margin: 0", "align-items: center",
          "justify-content: center", "text-align: center", "color: #6b6b6b",
          "background: transparent", "@media (prefers-color-scheme: dark) { body { color: #a6a6a6",
          "b { display: block; font-weight: 600; margin-bottom: 4px; }",
          "<b>This page couldn\u2019t be loaded</b>\n"
          "Check your connection, or open the link in your browser.</div>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(LiveWebPageTest, ALocalPageLoadsAndShowsItsTitle)
{
    LocalWebServer server("<!DOCTYPE html><html><head><title>Local page</title></head>"
                          "<body>Served here</body></html>");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto view = makeView(server.url());
    EXPECT_TRUE(view->isLoading());
    ASSERT_TRUE(settles(*view));
    EXPECT_FALSE(view->showsFailurePage());
    EXPECT_EQ(view->title(), QStringLiteral("Local page"));
    EXPECT_EQ(pageText(*view), QStringLiteral("Served here"));
    // The limit no longer applies to a page that has loaded.
    scheduler.advance(WebPageView::LoadTimeout);
    EXPECT_FALSE(view->showsFailurePage());
    EXPECT_EQ(view->title(), QStringLiteral("Local page"));
}

TEST_F(LiveWebPageTest, AnAddressNobodyAnswersShowsTheFailurePage)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    auto view = makeView(url);
    expectFailurePage(*view);
}

TEST_F(LiveWebPageTest, ALoadOverTheLimitShowsTheFailurePage)
{
    LocalWebServer server(QByteArray(), true);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto view = makeView(server.url());
    ASSERT_TRUE(QTest::qWaitFor([&server] { return server.connections > 0; }, 30000));
    scheduler.advance(WebPageView::LoadTimeout - 1ms);
    EXPECT_TRUE(view->isLoading());
    EXPECT_FALSE(view->showsFailurePage());
    scheduler.advance(1ms);
    expectFailurePage(*view);
}

// A page on the web may not reach this machine: its frame, pictures, fetches and redirects to a
// loopback service are refused, also where the engine's request filter never sees the address (a
// redirect of a sub-resource). A page the user copied from this machine may.
TEST_F(LiveWebPageTest, OnlyALocalPageReachesThisMachine)
{
    LocalWebServer service("secret");
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    const QByteArray local = "127.0.0.1:" + QByteArray::number(service.serverPort());
    const QByteArray named = "localhost:" + QByteArray::number(service.serverPort());
    const QByteArray page =
        "<!DOCTYPE html><html><head><title>loading</title></head><body>"
        "<iframe src=\"http://" +
        local +
        "/frame\"></iframe><script>"
        "function picture(src) { return new Promise(done => { const i = new Image();"
        " i.onload = i.onerror = done; i.src = src; document.body.appendChild(i); }); }"
        "Promise.allSettled([picture('http://" +
        local + "/picture'), picture('http://" + named +
        "/named'), picture('/redirect'), fetch('http://" + local +
        "/fetch'), fetch('/redirect')]).then(() => { document.title = 'settled'; });"
        "</script></body></html>";
    // Stands in for a web server far away: the guard counts its name as a public address.
    LocalWebServer site(page);
    site.redirectTo = "http://" + local + "/redirected";
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    WebConnectionGuard::mapHostForTesting(QStringLiteral("stashwell-preview.test"),
                                          QHostAddress(QHostAddress::LocalHost), site.serverPort());

    auto view = makeView(QUrl(QStringLiteral("http://stashwell-preview.test/")));
    ASSERT_TRUE(
        QTest::qWaitFor([&view] { return view->title() == QLatin1String("settled"); }, 60000))
        << view->title().toStdString();
    EXPECT_TRUE(site.paths.contains("/")) << site.paths.join(' ').toStdString();
    EXPECT_GE(site.paths.count("/redirect"), 2) << site.paths.join(' ').toStdString();
    EXPECT_EQ(service.connections, 0) << service.paths.join(' ').toStdString();

    // Copied from this machine: the same page, served here, reaches the service.
    LocalWebServer localSite(page);
    localSite.redirectTo = site.redirectTo;
    ASSERT_TRUE(localSite.listen(QHostAddress::LocalHost));
    auto localView = makeView(localSite.url());
    ASSERT_TRUE(QTest::qWaitFor(
        [&localView] { return localView->title() == QLatin1String("settled"); }, 60000));
    EXPECT_GE(service.paths.size(), 4) << service.paths.join(' ').toStdString();
    EXPECT_TRUE(service.paths.contains("/redirected")) << service.paths.join(' ').toStdString();
}

TEST_F(WebPageViewTest, OnlyWebAddressesEverLoad)
{
    for (const char *address : {"file:///etc/hosts", "javascript:alert(1)", "data:text/html,x"}) {
        auto view = makeView(QUrl(QString::fromLatin1(address)));
        EXPECT_FALSE(view->hasEngine()) << address;
    }
}

} // namespace
} // namespace sw
