#include "platform/qt/NetworkLinkMetadataProvider.h"

#include "platform/LinkPageParser.h"

#include <QBuffer>
#include <QHash>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <utility>

namespace sw {

namespace {

// Bounds what Qt buffers ahead of us, so a body beyond the cap is never held in memory.
constexpr qint64 ReadBufferBytes = 256 * 1024;

// Sites never get to store or read cookies through previews.
class DiscardingCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QUrl withoutCredentials(QUrl url)
{
    url.setUserInfo(QString());
    url.setFragment(QString());
    return url;
}

QNetworkRequest makeRequest(const QUrl &url, const QByteArray &accept)
{
    QNetworkRequest request(withoutCredentials(url));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) Stashwell link preview"));
    request.setRawHeader("Accept", accept);
#if QT_CONFIG(ssl)
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
#endif
    return request;
}

QByteArray mimeTypeOf(const QNetworkReply &reply)
{
    return reply.rawHeader("Content-Type").split(';').first().trimmed().toLower();
}

bool looksLikeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// One GET with a size cap, following checked redirects itself; reports once through its callback.
class Download : public QObject
{
public:
    enum class Kind {
        Page,    // HTML is read up to the cap; a picture served as the page is read as a picture
        Picture, // the whole body, or nothing when it is larger than the cap
    };

    struct Result
    {
        QString error; // empty on success
        QByteArray body;
        QByteArray contentType; // the whole header, with its charset
        QUrl finalURL;
        bool pageIsPicture = false;
    };

    using Callback = std::function<void(Result)>;

    Download(QNetworkAccessManager &manager, const QUrl &url, Kind kind, qint64 cap,
             const NetworkLinkMetadataProvider::Limits &limits,
             const NetworkLinkMetadataProvider::AddressFilter &allowed, Callback callback,
             QObject *parent)
        : QObject(parent)
        , m_manager(manager)
        , m_kind(kind)
        , m_limits(limits)
        , m_allowed(allowed)
        , m_cap(cap)
        , m_callback(std::move(callback))
    {
        // Started on a later turn: a refusal must not report before the owner holds this object.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                if (!m_stopped)
                    request(url);
            },
            Qt::QueuedConnection);
    }

    ~Download() override { stop(); }

    // Ends the transfer (or the address lookup) without reporting.
    void stop()
    {
        m_stopped = true;
        if (m_lookup >= 0) {
            QHostInfo::abortHostLookup(m_lookup);
            m_lookup = -1;
        }
        dropReply();
    }

private:
    void dropReply()
    {
        if (!m_reply)
            return;
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }

    // Every address is checked before anything is sent: the host's literal address, or every
    // answer of the name lookup. Qt would look the name up again and could get another answer,
    // so the request then goes to the checked address itself, under the host's name.
    void request(const QUrl &url)
    {
        m_url = url;
        const QHostAddress literal(url.host());
        if (!literal.isNull()) {
            connectTo({literal});
            return;
        }
        m_lookup = QHostInfo::lookupHost(url.host(), this, [this](const QHostInfo &info) {
            m_lookup = -1;
            if (m_stopped)
                return;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                fail(QStringLiteral("cannot find %1").arg(m_url.host()));
            else
                connectTo(info.addresses());
        });
    }

    void connectTo(const QList<QHostAddress> &addresses)
    {
        for (const QHostAddress &address : addresses) {
            if (!m_allowed(address)) {
                fail(QStringLiteral("refused address %1").arg(address.toString()));
                return;
            }
        }
        m_addresses = addresses;
        connectNext();
    }

    void connectNext()
    {
        QUrl pinned = m_url;
        pinned.setHost(m_addresses.takeFirst().toString());
        const QByteArray accept =
            m_kind == Kind::Page
                ? QByteArrayLiteral("text/html,application/xhtml+xml;q=0.9,*/*;q=0.5")
                : QByteArrayLiteral("image/*,*/*;q=0.5");
        QNetworkRequest request = makeRequest(pinned, accept);
        QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
        if (QHostAddress(m_url.host()).protocol() == QAbstractSocket::IPv6Protocol)
            host = '[' + host + ']';
        if (m_url.port() >= 0)
            host += ':' + QByteArray::number(m_url.port());
        request.setRawHeader("Host", host);
        request.setPeerVerifyName(m_url.host());
        // HTTP/2 names the host from the address it connects to, not from our Host header.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        m_reply = m_manager.get(request);
        m_reply->setReadBufferSize(ReadBufferBytes);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Download::onHeaders);
        connect(m_reply, &QNetworkReply::readyRead, this, &Download::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &Download::onFinished);
    }

    int status() const
    {
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    static bool isSuccess(int code) { return code >= 200 && code < 300; }
    static bool isRedirect(int code) { return code >= 300 && code < 400; }

    // Redirects are followed here, not by Qt, so that every hop is checked.
    void followRedirect()
    {
        const QUrl from = m_url;
        const QUrl target =
            from.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location").trimmed()));
        const bool downgrade =
            from.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
        if (++m_redirects > m_limits.maxRedirects) {
            fail(QStringLiteral("too many redirects"));
            return;
        }
        if (!NetworkLinkMetadataProvider::isFetchable(target) || downgrade ||
            !target.userInfo().isEmpty()) {
            fail(QStringLiteral("refused redirect to %1").arg(target.toDisplayString()));
            return;
        }
        dropReply();
        request(target);
    }

    void onHeaders()
    {
        // Interim answers, redirects and errors are settled when the reply finishes (aborting an
        // error reply here would make Qt report a second error).
        if (!isSuccess(status()))
            return;
        const QByteArray mimeType = mimeTypeOf(*m_reply);
        if (m_kind == Kind::Page && !m_pageIsPicture) {
            const bool html = mimeType.isEmpty() || mimeType == "text/html" ||
                              mimeType == "application/xhtml+xml";
            if (mimeType.startsWith("image/")) {
                m_pageIsPicture = true;
                m_cap = m_limits.imageBytes;
            } else if (!html) {
                // Nothing to read in a PDF or an archive; only the site's icon may follow.
                succeed();
                return;
            }
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (truncates() || !length.isValid() || length.toLongLong() <= m_cap)
            return;
        fail(QStringLiteral("body too large"));
    }

    bool truncates() const { return m_kind == Kind::Page && !m_pageIsPicture; }

    void onReadyRead()
    {
        if (!isSuccess(status())) {
            m_reply->readAll(); // a redirect's or an error's body
            return;
        }
        while (m_reply && m_reply->bytesAvailable() > 0) {
            const qint64 room = m_cap - m_body.size();
            m_body.append(m_reply->read(std::min(ReadBufferBytes, room + 1)));
            if (m_body.size() <= m_cap)
                continue;
            if (truncates()) {
                m_body.truncate(m_cap);
                succeed();
            } else {
                fail(QStringLiteral("body too large"));
            }
            return;
        }
    }

    void onFinished()
    {
        if (!m_reply)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            // The host did not answer at this address (nothing came back): try its next one.
            if (!m_addresses.isEmpty() &&
                !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                dropReply();
                connectNext();
                return;
            }
            fail(m_reply->errorString());
            return;
        }
        const int code = status();
        if (isRedirect(code) && m_reply->hasRawHeader("Location")) {
            followRedirect();
            return;
        }
        if (!isSuccess(code)) {
            fail(QStringLiteral("HTTP status %1").arg(code));
            return;
        }
        onReadyRead();
        if (m_reply)
            succeed();
    }

    void succeed()
    {
        Result result;
        result.body = std::move(m_body);
        result.contentType = m_reply->rawHeader("Content-Type");
        result.finalURL = m_url;
        result.pageIsPicture = m_pageIsPicture;
        report(std::move(result));
    }

    void fail(const QString &error)
    {
        Result result;
        result.error = error.isEmpty() ? QStringLiteral("failed") : error;
        report(std::move(result));
    }

    void report(Result result)
    {
        stop();
        // The callback may end this download's job; nothing here runs after it.
        Callback callback = std::move(m_callback);
        if (callback)
            callback(std::move(result));
    }

    QNetworkAccessManager &m_manager;
    const Kind m_kind;
    const NetworkLinkMetadataProvider::Limits m_limits;
    const NetworkLinkMetadataProvider::AddressFilter m_allowed;
    qint64 m_cap;
    Callback m_callback;
    QUrl m_url;                      // as addressed, by host name
    QList<QHostAddress> m_addresses; // checked, not yet tried
    int m_lookup = -1;
    bool m_stopped = false;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    int m_redirects = 0;
    bool m_pageIsPicture = false;
};

// The page, then its picture and icon side by side, within one budget.
class FetchJob : public QObject
{
public:
    using Completion = LinkMetadataProvider::Completion;

    FetchJob(QNetworkAccessManager &manager, const NetworkLinkMetadataProvider::Limits &limits,
             NetworkLinkMetadataProvider::AddressFilter allowed, Completion completion,
             QObject *provider, QObject *parent)
        : QObject(parent)
        , m_manager(manager)
        , m_limits(limits)
        , m_allowed(std::move(allowed))
        , m_provider(provider)
        , m_completion(std::move(completion))
    {
    }

    void start(const QUrl &url, std::chrono::milliseconds timeout)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &FetchJob::onDeadline);
        m_deadline.start(
            std::max<std::chrono::milliseconds>(timeout, std::chrono::milliseconds(0)));
        m_page = new Download(
            m_manager, url, Download::Kind::Page, m_limits.pageBytes, m_limits, m_allowed,
            [this](Download::Result r) { onPage(std::move(r)); }, this);
    }

private:
    void onPage(Download::Result page)
    {
        release(m_page);
        if (!page.error.isEmpty()) {
            finish(LinkMetadataResult::failure(page.error));
            return;
        }
        m_metadata.emplace();
        QUrl imageURL;
        if (page.pageIsPicture) {
            const bool picture = looksLikeImage(page.body);
            m_fetched.insert(page.finalURL, picture ? page.body : QByteArray());
            if (picture)
                m_metadata->imageData = std::move(page.body);
        } else if (!page.body.isEmpty()) {
            const LinkPageInfo info = LinkPageParser::parse(
                page.body, page.finalURL, LinkPageParser::charsetOf(page.contentType));
            m_metadata->title = info.title;
            imageURL = info.imageURL;
            m_iconCandidates = info.iconURLs.mid(0, std::max(0, m_limits.maxIconAttempts - 1));
        }
        if (!page.pageIsPicture)
            m_fetched.insert(page.finalURL, QByteArray()); // a page, not a picture
        // The conventional place comes last, for sites that declare no icon or a broken one.
        QUrl favicon =
            page.finalURL.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        favicon.setPath(QStringLiteral("/favicon.ico"));
        if (!m_iconCandidates.contains(favicon))
            m_iconCandidates.append(favicon);
        if (imageURL.isValid() && !m_fetched.contains(imageURL)) {
            m_pictureURL = imageURL;
            m_picture = new Download(
                m_manager, imageURL, Download::Kind::Picture, m_limits.imageBytes, m_limits,
                m_allowed, [this](Download::Result r) { onPicture(std::move(r)); }, this);
        }
        nextIcon();
    }

    void onPicture(Download::Result picture)
    {
        release(m_picture);
        const bool ok = picture.error.isEmpty() && looksLikeImage(picture.body);
        m_fetched.insert(m_pictureURL, ok ? picture.body : QByteArray());
        if (ok)
            m_metadata->imageData = std::move(picture.body);
        if (std::exchange(m_iconAwaitsPicture, false)) {
            nextIcon();
            return;
        }
        finishWhenDone();
    }

    // Each address is requested once per preview: an icon declared at the picture's (or the
    // page's) address takes what that request brought.
    void nextIcon()
    {
        while (!m_iconCandidates.isEmpty()) {
            const QUrl url = m_iconCandidates.first();
            if (m_picture && url == m_pictureURL) {
                m_iconAwaitsPicture = true;
                return;
            }
            m_iconCandidates.removeFirst();
            const auto fetched = m_fetched.constFind(url);
            if (fetched == m_fetched.cend()) {
                m_icon = new Download(
                    m_manager, url, Download::Kind::Picture, m_limits.iconBytes, m_limits,
                    m_allowed, [this](Download::Result r) { onIcon(std::move(r)); }, this);
                return;
            }
            if (!fetched->isEmpty() && fetched->size() <= m_limits.iconBytes) {
                m_metadata->iconData = *fetched;
                break;
            }
        }
        finishWhenDone();
    }

    void onIcon(Download::Result icon)
    {
        release(m_icon);
        if (icon.error.isEmpty() && looksLikeImage(icon.body)) {
            m_metadata->iconData = std::move(icon.body);
            finishWhenDone();
            return;
        }
        nextIcon();
    }

    void finishWhenDone()
    {
        if (!m_picture && !m_icon && !m_iconAwaitsPicture)
            finish({m_metadata, QString()});
    }

    void onDeadline()
    {
        if (m_page) {
            finish(LinkMetadataResult::failure(QStringLiteral("timed out")));
            return;
        }
        // The page arrived in time: keep it, without what is still loading.
        finish({m_metadata, QString()});
    }

    void finish(LinkMetadataResult result)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_deadline.stop();
        release(m_page);
        release(m_picture);
        release(m_icon);
        // Answer on a later turn, and never once the provider is gone.
        QMetaObject::invokeMethod(
            m_provider,
            [completion = std::move(m_completion), result = std::move(result)]() mutable {
                completion(std::move(result));
            },
            Qt::QueuedConnection);
        deleteLater();
    }

    static void release(QPointer<Download> &download)
    {
        if (download) {
            download->stop();
            download->deleteLater();
        }
        download = nullptr;
    }

    QNetworkAccessManager &m_manager;
    const NetworkLinkMetadataProvider::Limits m_limits;
    const NetworkLinkMetadataProvider::AddressFilter m_allowed;
    QObject *m_provider;
    Completion m_completion;
    QTimer m_deadline;
    QPointer<Download> m_page, m_picture, m_icon;
    std::optional<LinkPageMetadata> m_metadata;
    QList<QUrl> m_iconCandidates;
    QUrl m_pictureURL;
    bool m_iconAwaitsPicture = false;
    // What this preview has requested already: a picture's bytes, or empty for a page or a
    // failed request.
    QHash<QUrl, QByteArray> m_fetched;
    bool m_finished = false;
};

} // namespace

NetworkLinkMetadataProvider::NetworkLinkMetadataProvider(QObject *parent)
    : NetworkLinkMetadataProvider(Limits(), &isAllowedAddress, parent)
{
}

NetworkLinkMetadataProvider::NetworkLinkMetadataProvider(Limits limits, AddressFilter allowed,
                                                         QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_allowed(std::move(allowed))
    , m_manager(new QNetworkAccessManager(this))
    , m_jobs(new QObject(this))
{
    m_manager->setCookieJar(new DiscardingCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
    m_manager->setAutoDeleteReplies(false);
    // authenticationRequired and proxyAuthenticationRequired stay unanswered: no credentials.
}

NetworkLinkMetadataProvider::~NetworkLinkMetadataProvider()
{
    // Jobs abort their replies before the manager goes.
    delete m_jobs;
}

bool NetworkLinkMetadataProvider::isAllowedAddress(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    // IPv4, also written as an IPv4-mapped IPv6 address.
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        const quint32 first = v4 >> 24;
        // 0.0.0.0/8 reaches this machine too.
        return first != 127 && first != 0 && (v4 >> 16) != 0xA9FE;
    }
    return !address.isLoopback() && !address.isLinkLocal() &&
           address != QHostAddress(QHostAddress::AnyIPv6);
}

bool NetworkLinkMetadataProvider::isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void NetworkLinkMetadataProvider::fetch(const QUrl &url, std::chrono::milliseconds timeout,
                                        Completion completion)
{
    if (!isFetchable(url)) {
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)] {
                completion(
                    LinkMetadataResult::failure(QStringLiteral("not an http or https address")));
            },
            Qt::QueuedConnection);
        return;
    }
    auto *job = new FetchJob(*m_manager, m_limits, m_allowed, std::move(completion), this, m_jobs);
    job->start(url, timeout);
}

} // namespace sw
