#include "platform/qt/NetworkLinkMetadataProvider.h"

#include "support/TestImages.h"

#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::pngBytes;

// A minimal HTTP/1.1 server on 127.0.0.1 serving canned answers, one request per connection.
class TinyHttpServer : public QObject
{
public:
    struct Response
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool hang = false;      // never answer
        bool sendLength = true; // without it the body ends when the connection closes
    };

    explicit TinyHttpServer(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3")
                        .arg(m_server.serverAddress().toString())
                        .arg(m_server.serverPort())
                        .arg(path));
    }

    static Response hanging()
    {
        Response r;
        r.hang = true;
        return r;
    }

    void route(const QByteArray &path, Response response) { m_routes.insert(path, response); }
    void page(const QByteArray &path, const QByteArray &html)
    {
        route(path, {200, {{"Content-Type", "text/html; charset=utf-8"}}, html});
    }
    void redirect(const QByteArray &path, const QByteArray &location, int status = 302)
    {
        route(path, {status, {{"Location", location}}, {}});
    }

    bool listening() const { return m_server.isListening(); }
    QList<QByteArray> paths;    // in order of arrival
    QList<QByteArray> requests; // request heads, as received

private:
    // Keeps the connection for further requests, as HTTP/1.1 clients expect.
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            qsizetype end;
            while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                const QByteArray path = head.split(' ').value(1);
                paths.append(path);
                requests.append(head);
                if (!answer(socket, m_routes.value(path, Response{404, {}, "missing"}))) {
                    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                    return;
                }
            }
        });
    }

    // Whether the connection stays open for more requests.
    bool answer(QTcpSocket *socket, const Response &r)
    {
        if (r.hang)
            return false;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        for (const auto &[name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        if (r.sendLength)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        else
            out += "Connection: close\r\n";
        socket->write(out + "\r\n" + r.body);
        if (!r.sendLength)
            socket->disconnectFromHost();
        return r.sendLength;
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
};

TinyHttpServer::Response picture(const QByteArray &bytes)
{
    return {200, {{"Content-Type", "image/png"}}, bytes};
}

// The tests' own server is on loopback, which the provider otherwise never reaches.
bool loopbackToo(const QHostAddress &address)
{
    return address.isLoopback() || NetworkLinkMetadataProvider::isAllowedAddress(address);
}

class NetworkLinkMetadataProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listening()); }

    // Fetches and waits for the answer (real I/O, bounded by the fetch's own budget). An event
    // loop wakes as soon as the answer comes; polling would add its sleeps to every hop.
    LinkMetadataResult fetch(const QUrl &url, std::chrono::milliseconds budget = 3000ms)
    {
        return fetchWith(provider, url, budget);
    }
    static LinkMetadataResult fetchWith(NetworkLinkMetadataProvider &provider, const QUrl &url,
                                        std::chrono::milliseconds budget = 3000ms)
    {
        auto answer = std::make_shared<std::optional<LinkMetadataResult>>();
        QEventLoop loop;
        QPointer<QEventLoop> waiting(&loop);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        provider.fetch(url, budget, [answer, waiting](LinkMetadataResult r) {
            *answer = std::move(r);
            if (waiting)
                waiting->quit();
        });
        loop.exec();
        EXPECT_TRUE(answer->has_value()) << qPrintable(url.toString());
        return answer->value_or(LinkMetadataResult::failure(QStringLiteral("no answer")));
    }

    TinyHttpServer server;
    NetworkLinkMetadataProvider provider{NetworkLinkMetadataProvider::Limits(), &loopbackToo};
    const QByteArray red = pngBytes(300, 200, 0xffff0000);
    const QByteArray blue = pngBytes(32, 32, 0xff0000ff);
};

TEST_F(NetworkLinkMetadataProviderTest, ReadsTitlePictureAndIconOfPage)
{
    server.page("/articles/one",
                "<!doctype html><HTML><head>\n"
                "<title>Fallback</title>\n"
                "<meta property='og:title' content='Tom &amp; Jerry&#8217;s &quot;Show&quot;'>\n"
                "<meta property=og:image content=../pics/red.png>\n"
                "<link rel=\"shortcut icon\" href=\"/icons/blue.png?v=2&amp;x=1\">\n"
                "</head><body><p>text");
    server.route("/pics/red.png", picture(red));
    server.route("/icons/blue.png?v=2&x=1", picture(blue));
    const LinkMetadataResult result = fetch(server.url(QStringLiteral("/articles/one")));
    ASSERT_TRUE(result.metadata) << qPrintable(result.error);
    EXPECT_EQ(result.metadata->title, QStringLiteral("Tom & Jerry\u2019s \"Show\""));
    EXPECT_EQ(result.metadata->imageData, red);
    EXPECT_EQ(result.metadata->iconData, blue);
}

TEST_F(NetworkLinkMetadataProviderTest, FallsBackToTitleTagAndFaviconIco)
{
    server.page("/plain", "<html><head><title>\n  Plain   &lt;page&gt; </title>"
                          "<link rel=icon href=/gone.png></head>");
    server.route("/favicon.ico", picture(blue));
    const LinkMetadataResult result = fetch(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(result.metadata) << qPrintable(result.error);
    EXPECT_EQ(result.metadata->title, QStringLiteral("Plain <page>"));
    EXPECT_TRUE(result.metadata->imageData.isEmpty());
    EXPECT_EQ(result.metadata->iconData, blue);
    EXPECT_TRUE(server.paths.contains("/gone.png"));
}

TEST_F(NetworkLinkMetadataProviderTest, PageThatIsAPictureOrNotHtml)
{
    server.route("/photo", picture(red));
    server.route("/paper.pdf",
                 {200, {{"Content-Type", "application/pdf"}}, "%PDF-1.4 <title>No</title>"});
    server.route("/favicon.ico", picture(blue));

    const LinkMetadataResult photo = fetch(server.url(QStringLiteral("/photo")));
    ASSERT_TRUE(photo.metadata);
    EXPECT_FALSE(photo.metadata->title);
    EXPECT_EQ(photo.metadata->imageData, red);
    EXPECT_EQ(photo.metadata->iconData, blue);

    const LinkMetadataResult pdf = fetch(server.url(QStringLiteral("/paper.pdf")));
    ASSERT_TRUE(pdf.metadata);
    EXPECT_FALSE(pdf.metadata->title);
    EXPECT_TRUE(pdf.metadata->imageData.isEmpty());
    EXPECT_EQ(pdf.metadata->iconData, blue);
}

TEST_F(NetworkLinkMetadataProviderTest, FollowsAtMostFiveRedirects)
{
    for (int i = 0; i < 6; ++i)
        server.redirect("/hop" + QByteArray::number(i), "/hop" + QByteArray::number(i + 1), 302);
    server.page("/hop6", "<title>Arrived</title>");
    server.page("/hop5", "<title>Five</title>");

    // hop1 → … → hop5 is four redirects; hop0 → … → hop6 is six.
    const LinkMetadataResult near = fetch(server.url(QStringLiteral("/hop1")));
    ASSERT_TRUE(near.metadata) << qPrintable(near.error) << server.paths.join(" ").constData();
    EXPECT_EQ(near.metadata->title, QStringLiteral("Five"));

    server.redirect("/hop5", "/hop6");
    const LinkMetadataResult five = fetch(server.url(QStringLiteral("/hop1")));
    ASSERT_TRUE(five.metadata) << qPrintable(five.error);
    EXPECT_EQ(five.metadata->title, QStringLiteral("Arrived"));

    const LinkMetadataResult six = fetch(server.url(QStringLiteral("/hop0")));
    EXPECT_FALSE(six.metadata);
}

// One preview requests each address once: an icon declared at the picture's address (or at the
// page's own) takes what that request brought, within the icon's cap.
TEST_F(NetworkLinkMetadataProviderTest, EachAddressIsRequestedOncePerPreview)
{
    server.page("/same", "<title>S</title><meta property=og:image content=/logo.png>"
                         "<link rel=icon href=/logo.png><link rel=icon href=/same>");
    server.route("/logo.png", picture(blue));
    const LinkMetadataResult same = fetch(server.url(QStringLiteral("/same")));
    ASSERT_TRUE(same.metadata) << qPrintable(same.error);
    EXPECT_EQ(same.metadata->imageData, blue);
    EXPECT_EQ(same.metadata->iconData, blue);
    EXPECT_EQ(server.paths, (QList<QByteArray>{"/same", "/logo.png"}));

    QByteArray big = red;
    big.append(QByteArray(1024 * 1024, 'x'));
    server.page("/big", "<title>B</title><meta property=og:image content=/big.png>"
                        "<link rel=icon href=/big.png>");
    server.route("/big.png", picture(big));
    server.route("/favicon.ico", picture(blue));
    server.paths.clear();
    const LinkMetadataResult tooBig = fetch(server.url(QStringLiteral("/big")));
    ASSERT_TRUE(tooBig.metadata) << qPrintable(tooBig.error);
    EXPECT_EQ(tooBig.metadata->imageData, big);
    EXPECT_EQ(tooBig.metadata->iconData, blue);
    EXPECT_EQ(server.paths, (QList<QByteArray>{"/big", "/big.png", "/favicon.ico"}));
}

TEST_F(NetworkLinkMetadataProviderTest, RedirectsLeaveOnlyForHttp)
{
    server.page("/page", "<title>T</title><meta property=og:image content=/img>"
                         "<link rel=icon href=/ico>");
    const QByteArray port = QByteArray::number(server.url({}).port());
    const QList<QByteArray> targets = {
        "file:///etc/passwd", "file://localhost/etc/passwd", "ftp://127.0.0.1:" + port + "/page",
        "data:text/html,<title>x</title>", "gopher://127.0.0.1:" + port + "/page",
        // Credentials in a redirect are refused too.
        "http://alice:secret@127.0.0.1:" + port + "/page"};
    for (const QByteArray &target : targets) {
        server.redirect("/away", target);
        const LinkMetadataResult result = fetch(server.url(QStringLiteral("/away")));
        EXPECT_FALSE(result.metadata) << target.constData();
    }
    EXPECT_EQ(server.paths, QList<QByteArray>(targets.size(), "/away"));

    // A picture redirected elsewhere is left out; the page stays.
    server.redirect("/img", "file:///etc/passwd");
    server.redirect("/ico", "/real-icon");
    server.route("/real-icon", picture(blue));
    const LinkMetadataResult page = fetch(server.url(QStringLiteral("/page")));
    ASSERT_TRUE(page.metadata) << qPrintable(page.error);
    EXPECT_TRUE(page.metadata->imageData.isEmpty());
    EXPECT_EQ(page.metadata->iconData, blue);
}

TEST_F(NetworkLinkMetadataProviderTest, OtherAddressesFailWithoutTraffic)
{
    const QString port = QString::number(server.url({}).port());
    for (const QString &text :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("file://localhost/etc/passwd"),
          QStringLiteral("ftp://127.0.0.1:") + port + QStringLiteral("/x"),
          QStringLiteral("example.com/path"), QStringLiteral("http:///nohost"),
          QStringLiteral("mailto:someone@127.0.0.1")}) {
        bool returned = false, early = false;
        auto answer = std::make_shared<std::optional<LinkMetadataResult>>();
        provider.fetch(QUrl(text), 1000ms, [&, answer](LinkMetadataResult r) {
            early = !returned;
            *answer = std::move(r);
        });
        returned = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 5000));
        EXPECT_FALSE(early) << qPrintable(text);
        EXPECT_FALSE((*answer)->metadata) << qPrintable(text);
    }
    EXPECT_TRUE(server.paths.isEmpty());
}

TEST_F(NetworkLinkMetadataProviderTest, BudgetCoversTheWholeFetch)
{
    server.route("/slow", TinyHttpServer::hanging());
    const LinkMetadataResult slowPage = fetch(server.url(QStringLiteral("/slow")), 200ms);
    EXPECT_FALSE(slowPage.metadata);
    EXPECT_EQ(slowPage.error, QStringLiteral("timed out"));

    // The page arrived in time: its title stays, the late picture does not.
    server.page("/page", "<title>Kept</title><meta property=og:image content=/slow>");
    server.route("/favicon.ico", picture(blue));
    const LinkMetadataResult slowPicture = fetch(server.url(QStringLiteral("/page")), 500ms);
    ASSERT_TRUE(slowPicture.metadata) << qPrintable(slowPicture.error);
    EXPECT_EQ(slowPicture.metadata->title, QStringLiteral("Kept"));
    EXPECT_TRUE(slowPicture.metadata->imageData.isEmpty());
    EXPECT_EQ(slowPicture.metadata->iconData, blue);
}

TEST_F(NetworkLinkMetadataProviderTest, OnlyTheFirstTwoMebibytesOfHtmlAreRead)
{
    QByteArray html = "<html><head><title>Big</title></head><body>";
    while (html.size() < 2 * 1024 * 1024 + 100)
        html += "<p>filler filler filler filler filler filler filler filler</p>\n";
    html += "<meta property=og:image content=/late.png></body></html>";
    for (int i = 0; i < 1000; ++i)
        html += "<p>more</p>";
    server.page("/big", html);
    server.route("/big-open", {200, {{"Content-Type", "text/html"}}, html, false, false});
    server.route("/late.png", picture(red));
    for (const QString &path : {QStringLiteral("/big"), QStringLiteral("/big-open")}) {
        const LinkMetadataResult result = fetch(server.url(path));
        ASSERT_TRUE(result.metadata) << qPrintable(result.error);
        EXPECT_EQ(result.metadata->title, QStringLiteral("Big"));
        EXPECT_TRUE(result.metadata->imageData.isEmpty());
    }
    EXPECT_FALSE(server.paths.contains("/late.png"));
}

TEST_F(NetworkLinkMetadataProviderTest, OversizedPicturesAreLeftOut)
{
    QByteArray huge = red;
    huge.append(QByteArray(10 * 1024 * 1024, 'x'));
    QByteArray bigIcon = blue;
    bigIcon.append(QByteArray(1024 * 1024, 'x'));
    server.page("/page", "<title>T</title><meta property=og:image content=/huge>"
                         "<link rel=icon href=/big-icon>");
    server.route("/huge", {200, {{"Content-Type", "image/png"}}, huge, false, false});
    server.route("/big-icon", picture(bigIcon));
    const LinkMetadataResult result = fetch(server.url(QStringLiteral("/page")));
    ASSERT_TRUE(result.metadata) << qPrintable(result.error);
    EXPECT_TRUE(result.metadata->imageData.isEmpty());
    EXPECT_TRUE(result.metadata->iconData.isEmpty());
}

TEST_F(NetworkLinkMetadataProviderTest, SendsNoCookiesOrCredentials)
{
    server.route("/login", {200,
                            {{"Content-Type", "text/html"}, {"Set-Cookie", "session=abc; Path=/"}},
                            "<title>Hi</title>"});
    server.route("/private", {401, {{"WWW-Authenticate", "Basic realm=\"x\""}}, "no"});
    server.route("/favicon.ico", {404, {}, {}});

    ASSERT_TRUE(fetch(server.url(QStringLiteral("/login"))).metadata);
    ASSERT_TRUE(fetch(server.url(QStringLiteral("/login"))).metadata);
    EXPECT_FALSE(fetch(server.url(QStringLiteral("/private"))).metadata);
    // Not even the address's own user and password answer the challenge.
    QUrl withUser = server.url(QStringLiteral("/private"));
    withUser.setUserInfo(QStringLiteral("alice:secret"));
    EXPECT_FALSE(fetch(withUser).metadata);

    ASSERT_FALSE(server.requests.isEmpty());
    for (const QByteArray &head : server.requests) {
        EXPECT_FALSE(head.toLower().contains("\r\ncookie:")) << head.constData();
        EXPECT_FALSE(head.toLower().contains("\r\nauthorization:")) << head.constData();
    }
}

TEST_F(NetworkLinkMetadataProviderTest, ErrorStatusFails)
{
    server.route("/broken", {500, {{"Content-Type", "text/html"}}, "<title>Oops</title>"});
    for (const QString &path : {QStringLiteral("/missing"), QStringLiteral("/broken")})
        EXPECT_FALSE(fetch(server.url(path)).metadata) << qPrintable(path);
}

TEST_F(NetworkLinkMetadataProviderTest, DestroyedProviderNeverAnswers)
{
    server.route("/slow", TinyHttpServer::hanging());
    auto owned = std::make_unique<NetworkLinkMetadataProvider>(
        NetworkLinkMetadataProvider::Limits(), &loopbackToo);
    bool answered = false;
    owned->fetch(server.url(QStringLiteral("/slow")), 2000ms,
                 [&](LinkMetadataResult) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.paths.isEmpty(); }, 3000));
    owned.reset();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(NetworkLinkMetadataProviderAddresses, ThisMachineAndItsLinkAreRefused)
{
    const struct
    {
        const char *address;
        bool allowed;
    } rows[] = {
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"::1", false},
        {"169.254.169.254", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:169.254.1.1", false},
        {"93.184.216.34", true},
        {"10.0.0.1", true},
        {"192.168.1.1", true},
        {"126.255.255.255", true},
        {"128.0.0.1", true},
        {"169.253.255.255", true},
        {"2606:2800:220:1::1", true},
        {"fec0::1", true},
    };
    for (const auto &row : rows) {
        const QHostAddress address(QString::fromLatin1(row.address));
        ASSERT_FALSE(address.isNull()) << row.address;
        EXPECT_EQ(NetworkLinkMetadataProvider::isAllowedAddress(address), row.allowed)
            << row.address;
    }
}

// By address, by a name that resolves to loopback, or in another spelling: nothing is sent.
TEST_F(NetworkLinkMetadataProviderTest, LoopbackIsNeverReachedByDefault)
{
    server.page("/page", "<title>Local</title>");
    const QString port = QString::number(server.url({}).port());
    NetworkLinkMetadataProvider guarded;
    for (const QString &text :
         {QStringLiteral("http://127.0.0.1:%1/page"), QStringLiteral("http://localhost:%1/page"),
          QStringLiteral("http://[::1]:%1/page"),
          QStringLiteral("http://[::ffff:127.0.0.1]:%1/page"),
          QStringLiteral("http://2130706433:%1/page"), QStringLiteral("http://0.0.0.0:%1/page")}) {
        const LinkMetadataResult result = fetchWith(guarded, QUrl(text.arg(port)));
        EXPECT_FALSE(result.metadata) << qPrintable(text);
    }
    EXPECT_TRUE(server.paths.isEmpty()) << server.paths.join(' ').constData();
}

TEST_F(NetworkLinkMetadataProviderTest, RedirectsAndPicturesToRefusedAddressesAreNotFollowed)
{
    // Only 127.0.0.1 is allowed here; 127.0.0.2 stands for a refused address that answers.
    TinyHttpServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.listening());
    other.page("/inside", "<title>Inside</title>");
    other.route("/pic", picture(red));
    NetworkLinkMetadataProvider onlyFirst(
        NetworkLinkMetadataProvider::Limits(),
        [](const QHostAddress &address) { return address == QHostAddress::LocalHost; });
    server.redirect("/away", other.url(QStringLiteral("/inside")).toEncoded());
    EXPECT_FALSE(fetchWith(onlyFirst, server.url(QStringLiteral("/away"))).metadata);

    server.page("/page", "<title>T</title><meta property=og:image content=" +
                             other.url(QStringLiteral("/pic")).toEncoded() + ">");
    server.route("/favicon.ico", picture(blue));
    const LinkMetadataResult page = fetchWith(onlyFirst, server.url(QStringLiteral("/page")));
    ASSERT_TRUE(page.metadata) << qPrintable(page.error);
    EXPECT_TRUE(page.metadata->imageData.isEmpty());
    EXPECT_EQ(page.metadata->iconData, blue);
    EXPECT_TRUE(other.paths.isEmpty()) << other.paths.join(' ').constData();
}

// A host name is looked up once, checked, and the request goes to that address under the name.
TEST_F(NetworkLinkMetadataProviderTest, NamedHostIsReachedAtItsCheckedAddress)
{
    server.page("/named", "<title>Named</title><link rel=icon href=/i.png>");
    server.route("/i.png", picture(blue));
    QUrl url = server.url(QStringLiteral("/named"));
    url.setHost(QStringLiteral("localhost"));
    const LinkMetadataResult result = fetch(url);
    ASSERT_TRUE(result.metadata) << qPrintable(result.error);
    EXPECT_EQ(result.metadata->title, QStringLiteral("Named"));
    EXPECT_EQ(result.metadata->iconData, blue);
    const QByteArray host = "\r\nhost: localhost:" + QByteArray::number(url.port());
    ASSERT_EQ(server.requests.size(), 2);
    for (const QByteArray &head : server.requests)
        EXPECT_TRUE(head.toLower().contains(host)) << head.constData();
}

} // namespace
} // namespace sw
