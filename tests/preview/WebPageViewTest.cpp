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
                    const QByteArray body = pages.value(path, m_page);
                    if (path == "/redirect" && !redirectTo.isEmpty()) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirectTo +
                                      "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" +
                                  headers.value(path) + "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

    int connections = 0;
    QByteArrayList paths;                  // of the requests answered
    QByteArray redirectTo;                 // where "/redirect" sends the asker, if set
    QHash<QByteArray, QByteArray> pages;   // other pages than the one, by path
    QHash<QByteArray, QByteArray> headers; // more header lines ("Name: value\r\n"), by path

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

// A page on the web may not reach this machine: its frame, pictures, fetches, WebSockets,
// redirects and navigation to a loopback service are refused, also where the engine's request
// filter never sees the address (a redirect of a sub-resource, a name). Its host here answers
// with a public and a loopback address, as any owner of a name can publish: it is still a
// public page, and its name leads only to the public address. A name of this machine's own
// interface address is this machine too. A page the user copied from this machine may reach it.
TEST_F(LiveWebPageTest, OnlyALocalPageReachesThisMachine)
{
    LocalWebServer service("secret");
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(service.serverPort());
    const QByteArray local = "127.0.0.1:" + port;
    const QByteArray named = "localhost:" + port;
    const QByteArray pageHost = "stashwell-preview.test:" + port;
    const QByteArray self = "stashwell-self.test:" + port;
    const QByteArray page =
        "<!DOCTYPE html><html><head><title>loading</title></head><body>"
        "<iframe src=\"http://" +
        local +
        "/frame\"></iframe><script>"
        "function picture(src) { return new Promise(done => { const i = new Image();"
        " i.onload = i.onerror = done; i.src = src; document.body.appendChild(i); }); }"
        "function socket(url) { return new Promise(done => { const w = new WebSocket(url);"
        " w.onopen = w.onerror = w.onclose = () => { w.close(); done(); }; }); }"
        "Promise.allSettled([picture('http://" +
        local + "/picture'), picture('http://" + named + "/named'), picture('http://" + pageHost +
        "/same-name'), picture('http://" + self +
        "/self'), picture('/redirect'), "
        "fetch('http://" +
        local + "/fetch'), fetch('http://" + pageHost +
        "/fetch-same-name'), "
        "fetch('/redirect'), socket('ws://" +
        local + "/socket'), socket('ws://[::1]:" + port + "/socket-v6'), socket('ws://" + pageHost +
        "/socket-same-name')]).then(() => {"
        " document.title = 'settled'; location.href = 'http://" +
        pageHost +
        "/navigation'; });"
        "</script></body></html>";
    // Stands in for a web server far away, at a public address; the page's name also answers
    // with loopback, and another name with an address the guard counts as this machine's.
    LocalWebServer site(page);
    site.redirectTo = "http://" + local + "/redirected";
    site.pages.insert("/navigation", "<title>navigated</title>");
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    const QHostAddress loopback(QHostAddress::LocalHost);
    WebConnectionGuard::mapHostForTesting(
        QStringLiteral("stashwell-preview.test"),
        {{loopback, {loopback, 0}},
         {QHostAddress(QStringLiteral("203.0.113.7")), {loopback, site.serverPort()}}});
    const QHostAddress ownAddress(QStringLiteral("203.0.113.9"));
    WebConnectionGuard::addOwnAddressForTesting(ownAddress);
    WebConnectionGuard::mapHostForTesting(QStringLiteral("stashwell-self.test"),
                                          {{ownAddress, {loopback, 0}}});

    auto view =
        makeView(QUrl(QStringLiteral("http://stashwell-preview.test:%1/").arg(site.serverPort())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return view->title() == QLatin1String("navigated") ||
                   service.paths.contains("/navigation");
        },
        60000))
        << view->title().toStdString();
    EXPECT_TRUE(site.paths.contains("/")) << site.paths.join(' ').toStdString();
    EXPECT_GE(site.paths.count("/redirect"), 2) << site.paths.join(' ').toStdString();
    EXPECT_TRUE(site.paths.contains("/socket-same-name")) << site.paths.join(' ').toStdString();
    EXPECT_EQ(service.connections, 0) << service.paths.join(' ').toStdString();

    // Copied from this machine: the same page, served here, reaches its own server, but not
    // another service here (another port is another origin). One page at a time, as the preview
    // shows them: a local page waits while another is shown. (Its navigation elsewhere is
    // refused: no document from elsewhere runs in a local page.)
    view.reset();
    LocalWebServer localSite(page);
    localSite.redirectTo = site.redirectTo;
    localSite.pages = site.pages;
    ASSERT_TRUE(localSite.listen(QHostAddress::LocalHost));
    auto localView = makeView(localSite.url());
    ASSERT_TRUE(QTest::qWaitFor(
        [&localView] { return localView->title() == QLatin1String("settled"); }, 60000))
        << localView->title().toStdString();
    EXPECT_GE(localSite.paths.count("/redirect"), 2) << localSite.paths.join(' ').toStdString();
    EXPECT_EQ(service.connections, 0) << service.paths.join(' ').toStdString();
}

// A page cached by the engine while its name answered with a public address is not shown again
// from that cache once the name answers here (DNS rebinding): each preview starts with an empty
// cache, so the next preview fetches the page from where the name now leads, and the earlier
// page's script never runs against this machine.
TEST_F(LiveWebPageTest, ACachedPublicPageNeverReachesThisMachine)
{
    LocalWebServer service("<!DOCTYPE html><title>Local service</title>secret");
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    LocalWebServer site("<!DOCTYPE html><title>public</title><script>"
                        "fetch('/rbc-fetch', {cache: 'no-store'}).then(r => r.text())"
                        ".then(t => { document.title = 'read ' + t; },"
                        " () => { document.title = 'refused'; });</script>");
    site.headers.insert("/", "Cache-Control: max-age=3600\r\n");
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    const QHostAddress loopback(QHostAddress::LocalHost);
    const QString name = QStringLiteral("stashwell-rebind.test");
    const QUrl url(QStringLiteral("http://%1:%2/").arg(name).arg(site.serverPort()));

    WebConnectionGuard::mapHostForTesting(
        name, {{QHostAddress(QStringLiteral("203.0.113.7")), {loopback, site.serverPort()}}});
    auto first = makeView(url);
    ASSERT_TRUE(QTest::qWaitFor(
        [&first] { return first->title().startsWith(QLatin1String("read")); }, 60000))
        << first->title().toStdString();
    first.reset();

    WebConnectionGuard::mapHostForTesting(name, {{loopback, {loopback, service.serverPort()}}});
    auto second = makeView(url);
    ASSERT_TRUE(QTest::qWaitFor(
        [&second] {
            const QString title = second->title();
            return title == QLatin1String("Local service") ||
                   title.startsWith(QLatin1String("read")) || title == QLatin1String("refused");
        },
        60000))
        << second->title().toStdString();
    EXPECT_EQ(second->title().toStdString(), "Local service");
    EXPECT_FALSE(service.paths.contains("/rbc-fetch")) << service.paths.join(' ').toStdString();
}

// A page served here holds no document from elsewhere: not a frame from the web that would ask
// for a service here, the page's own origin (by fetch, a WebSocket, a redirect, which the engine
// follows before the request filter can refuse it) or hold a frame without an origin that sends
// the whole preview to the page's server; nor a public page the page navigates to, which could do
// the same. Nothing reaches the public host, the service or the page's server on their behalf,
// while the page's own requests reach its server.
TEST_F(LiveWebPageTest, ALocalPageHoldsNoDocumentFromElsewhere)
{
    const struct
    {
        const char *what;
        const char *page; // the local page's markup after its own fetch; PUBLIC: the public host
    } rows[] = {
        {"a frame", "<iframe src='PUBLIC/frame'></iframe><script>onload = loaded;</script>"},
        {"a frame holding a frame without an origin",
         "<iframe src='PUBLIC/sandboxing'></iframe><script>onload = loaded;</script>"},
        {"a navigation of the page", "<script>location.href = 'PUBLIC/frame';"
                                     " setTimeout(loaded, 1000);</script>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        LocalWebServer service("secret");
        ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
        // The same service on IPv6's loopback, where the machine has one.
        LocalWebServer serviceV6("secret");
        const bool hasV6 = serviceV6.listen(QHostAddress::LocalHostIPv6, service.serverPort());
        LocalWebServer localSite("");
        ASSERT_TRUE(localSite.listen(QHostAddress::LocalHost));
        LocalWebServer site(""); // far away, at a public address
        ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
        const QByteArray servicePort = QByteArray::number(service.serverPort());
        const QByteArray own = "http://127.0.0.1:" + QByteArray::number(localSite.serverPort());
        const QByteArray publicOrigin =
            "http://stashwell-frame.test:" + QByteArray::number(site.serverPort());
        site.pages.insert(
            "/frame",
            "<script>function socket(url) { return new Promise(done => {"
            " const w = new WebSocket(url); w.onopen = w.onerror = w.onclose = () => {"
            " w.close(); done(); }; }); }"
            "Promise.allSettled([fetch('http://127.0.0.1:" +
                servicePort + "/frame-fetch'), fetch('http://[::1]:" + servicePort +
                "/frame-fetch-v6'), fetch('http://stashwell-here.test:" + servicePort +
                "/frame-named'), fetch('" + own +
                "/frame-own-origin', {mode: 'no-cors'}), fetch('/redirect', {mode: 'no-cors'}),"
                " socket('ws://127.0.0.1:" +
                QByteArray::number(localSite.serverPort()) + "/frame-socket')]);</script>");
        site.pages.insert("/sandboxing",
                          "<iframe sandbox=\"allow-scripts allow-forms allow-top-navigation\" "
                          "srcdoc=\"<form method=post action='" +
                              own +
                              "/delete-all' target=_top><input name=sure value=1></form>"
                              "<script>document.forms[0].submit();</script>\"></iframe>");
        site.redirectTo = own + "/frame-redirected";
        QByteArray markup = row.page;
        markup.replace("PUBLIC", publicOrigin);
        localSite.pages.insert("/", "<!DOCTYPE html><title>loading</title><script>"
                                    "function loaded() { fetch('/after'); }"
                                    "fetch('/own-fetch').finally(() => {"
                                    " document.title = 'settled'; });</script>" +
                                        markup);
        const QHostAddress loopback(QHostAddress::LocalHost);
        WebConnectionGuard::mapHostForTesting(
            QStringLiteral("stashwell-frame.test"),
            {{QHostAddress(QStringLiteral("203.0.113.8")), {loopback, site.serverPort()}}});
        // A name only the guard sees answering here.
        WebConnectionGuard::mapHostForTesting(QStringLiteral("stashwell-here.test"),
                                              {{loopback, {loopback, 0}}});

        auto view = makeView(localSite.url());
        // Refused, the document from elsewhere leaves the page to finish loading and say so;
        // let in, it reaches the public host first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return localSite.paths.contains("/after") || !site.paths.isEmpty(); }, 60000))
            << view->title().toStdString();
        EXPECT_TRUE(localSite.paths.contains("/own-fetch"))
            << localSite.paths.join(' ').toStdString();
        EXPECT_TRUE(site.paths.isEmpty()) << site.paths.join(' ').toStdString();
        for (const QByteArray &path : localSite.paths)
            EXPECT_TRUE(!path.startsWith("/frame") && !path.startsWith("/delete"))
                << localSite.paths.join(' ').toStdString();
        EXPECT_EQ(service.connections, 0) << service.paths.join(' ').toStdString();
        if (hasV6) {
            EXPECT_EQ(serviceV6.connections, 0) << serviceV6.paths.join(' ').toStdString();
        }
    }
}

// A local page on a name whose answer takes 120 or 300 ms (a router's name, a distant resolver)
// holding a frame from the web: the page loads and its own picture and fetch reach its server,
// while the frame, which would ask for the page's host by every spelling (a trailing dot,
// capitals) with fetch, XHR, WebSocket and EventSource, is refused before it reaches anyone.
TEST_F(LiveWebPageTest, ALocalPageOnASlowNameWorksAndHoldsNoFrameFromElsewhere)
{
    for (const int delay : {120, 300}) {
        SCOPED_TRACE(delay);
        LocalWebServer localSite("");
        ASSERT_TRUE(localSite.listen(QHostAddress::LocalHost));
        LocalWebServer site(""); // far away, at a public address
        ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
        const QString name = QStringLiteral("stashwell-slow-%1.test").arg(delay);
        const QByteArray port = QByteArray::number(localSite.serverPort());
        const QByteArray frameHost =
            "stashwell-frame.test:" + QByteArray::number(site.serverPort());
        QByteArrayList spellings;
        for (const QString &spelling : {name + u'.', name.toUpper(), name.toUpper() + u'.'})
            spellings.append("//" + spelling.toLatin1() + ':' + port);
        const QByteArray asks =
            "function settle(make) { return new Promise(done => { try { make(done); }"
            " catch (e) { done(); } }); }"
            "const asks = [];"
            "for (const origin of ['" +
            spellings.join("', '") +
            "']) asks.push("
            " fetch('http:' + origin + '/frame-fetch', {mode: 'no-cors'}),"
            " settle(done => { const x = new XMLHttpRequest(); x.onloadend = done;"
            "  x.open('GET', 'http:' + origin + '/frame-xhr'); x.send(); }),"
            " settle(done => { const w = new WebSocket('ws:' + origin + '/frame-socket');"
            "  w.onopen = w.onerror = w.onclose = () => { w.close(); done(); }; }),"
            " settle(done => { const e = new EventSource('http:' + origin + '/frame-events');"
            "  e.onopen = e.onerror = () => { e.close(); done(); }; }));"
            "Promise.allSettled(asks);";
        site.pages.insert("/frame", "<script>" + asks + "</script>");
        localSite.pages.insert("/", "<!DOCTYPE html><title>loading</title>"
                                    "<img src=\"/own-picture\"><iframe src=\"http://" +
                                        frameHost +
                                        "/frame\"></iframe><script>onload = () => fetch('/after');"
                                        "fetch('/own-fetch').then(r => r.text()).then(t => {"
                                        " document.title = 'settled ' + t; });</script>");
        localSite.pages.insert("/own-fetch", "mine");
        const QHostAddress loopback(QHostAddress::LocalHost);
        WebConnectionGuard::mapHostForTesting(
            QStringLiteral("stashwell-frame.test"),
            {{QHostAddress(QStringLiteral("203.0.113.8")), {loopback, site.serverPort()}}});
        WebConnectionGuard::mapHostForTesting(name, {{loopback, {loopback, 0}}},
                                              std::chrono::milliseconds(delay));

        auto view = makeView(QUrl(QStringLiteral("http://%1:%2/").arg(name, QString(port))));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (view->title() == QLatin1String("settled mine") &&
                        (localSite.paths.contains("/after") || !site.paths.isEmpty())) ||
                       view->showsFailurePage();
            },
            60000))
            << view->title().toStdString() << ": " << site.paths.join(' ').toStdString();
        EXPECT_FALSE(view->showsFailurePage());
        EXPECT_TRUE(localSite.paths.contains("/own-picture"))
            << localSite.paths.join(' ').toStdString();
        EXPECT_TRUE(site.paths.isEmpty()) << site.paths.join(' ').toStdString();
        for (const QByteArray &path : localSite.paths)
            EXPECT_FALSE(path.startsWith("/frame")) << localSite.paths.join(' ').toStdString();
    }
}

// Two pages shown at once (a preview and the next one, a second view): a public page asking for
// a local page's host, which the guard would let the local page itself reach, reaches nothing
// there, neither while both are shown nor after the local page goes.
TEST_F(LiveWebPageTest, APublicPageShownBesideALocalPageNeverReachesIt)
{
    LocalWebServer localSite("<!DOCTYPE html><title>local</title>");
    ASSERT_TRUE(localSite.listen(QHostAddress::LocalHost));
    const QByteArray localOrigin =
        "http://stashwell-mine.test:" + QByteArray::number(localSite.serverPort());
    LocalWebServer site("<!DOCTYPE html><title>loading</title><script>"
                        "Promise.allSettled([fetch('" +
                        localOrigin + "/steal', {mode: 'no-cors'}), fetch('" + localOrigin +
                        "/steal-again', {mode: 'no-cors'})]).then(() => {"
                        " document.title = 'settled'; });</script>");
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    const QHostAddress loopback(QHostAddress::LocalHost);
    WebConnectionGuard::mapHostForTesting(QStringLiteral("stashwell-mine.test"),
                                          {{loopback, {loopback, 0}}},
                                          std::chrono::milliseconds(120));
    WebConnectionGuard::mapHostForTesting(
        QStringLiteral("stashwell-public.test"),
        {{QHostAddress(QStringLiteral("203.0.113.7")), {loopback, site.serverPort()}}});

    auto localView = makeView(QUrl(QString::fromLatin1(localOrigin + '/')));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return localView->title() == QLatin1String("local"); }, 60000))
        << localView->title().toStdString();
    auto publicView =
        makeView(QUrl(QStringLiteral("http://stashwell-public.test:%1/").arg(site.serverPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.paths.contains("/"); }, 60000));
    // Its requests wait while the local page is shown, and are refused once it goes.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return publicView->title() == QLatin1String("settled"); }, 1000));
    localView.reset();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return publicView->title() == QLatin1String("settled"); }, 60000))
        << publicView->title().toStdString();
    for (const QByteArray &path : localSite.paths)
        EXPECT_FALSE(path.startsWith("/steal")) << localSite.paths.join(' ').toStdString();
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
