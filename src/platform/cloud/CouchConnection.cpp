#include "platform/cloud/CouchConnection.h"

#include "platform/cloud/HttpResponseReader.h"

#include <QHash>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace sw {

namespace {

// What Qt keeps of the socket's bytes before we read them, and what one read takes: the
// answer in memory is never more than its cap and these.
constexpr qint64 SocketBufferBytes = 256 * 1024;
constexpr qint64 ReadPieceBytes = 64 * 1024;

QNetworkReply::NetworkError socketNetworkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::ProtocolFailure;
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The few words the log gives a certificate the handshake refused.
QString certificateProblem(const QList<QSslError> &errors)
{
    bool untrusted = false;
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            return QStringLiteral("wrong name");
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            return QStringLiteral("expired");
        default:
            untrusted = true;
            break;
        }
    }
    return untrusted ? QStringLiteral("not trusted") : QString();
}

QByteArray httpRequestHead(const QNetworkRequest &request, const QByteArray &method,
                           const std::optional<QByteArray> &body)
{
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "connection" ||
            lower == "transfer-encoding")
            continue;
        head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (body || method == "POST" || method == "PUT")
        head += "Content-Length: " + QByteArray::number(body ? body->size() : 0) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace

// One request on one connection of its own, on the connection's thread: written whole, and
// its answer read in bounded pieces as they come, so a server that never stops sending costs
// no more than the request's cap.
class CouchExchange : public QObject
{
public:
    CouchExchange(const QNetworkRequest &request, const QByteArray &method,
                  const std::optional<QByteArray> &body, qint64 cap,
                  std::function<void(couch::Reply)> done, QObject *parent)
        : QObject(parent)
        , m_reader(cap, method == "HEAD")
        , m_cap(cap)
        , m_done(std::move(done))
    {
        m_answer.sentBytes = body ? body->size() : 0;
        const QUrl url = request.url();
        const bool secure = url.scheme() == QLatin1String("https");
        if (secure) {
            auto *ssl = new QSslSocket(this);
            // The request's configuration: the system's authorities and any the account adds,
            // verified as usual; a certificate error fails the handshake.
            ssl->setSslConfiguration(request.sslConfiguration());
            connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
                m_certificateProblem = certificateProblem(errors);
            });
            m_socket = ssl;
            m_secure = true;
        } else {
            m_socket = new QTcpSocket(this);
        }
        m_socket->setReadBufferSize(SocketBufferBytes);
        m_request = httpRequestHead(request, method, body);
        if (body)
            m_request += *body;

        connect(m_socket, &QAbstractSocket::readyRead, this, &CouchExchange::read);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &CouchExchange::socketFailed);
        connect(m_socket, &QAbstractSocket::disconnected, this,
                [this] { socketFailed(QAbstractSocket::RemoteHostClosedError); });
        connect(m_socket, &QAbstractSocket::bytesWritten, this, &CouchExchange::heard);
        if (request.transferTimeout() > 0) {
            m_silence.setSingleShot(true);
            m_silence.setInterval(request.transferTimeout());
            connect(&m_silence, &QTimer::timeout, this,
                    [this] { finish(QNetworkReply::OperationCanceledError); });
            m_silence.start();
        }
        const quint16 port = quint16(url.port(secure ? 443 : 80));
        if (secure) {
            auto *ssl = static_cast<QSslSocket *>(m_socket);
            connect(ssl, &QSslSocket::encrypted, this, &CouchExchange::writeRequest);
            connect(ssl, &QAbstractSocket::connected, this, [this] { m_tcpConnected = true; });
            ssl->connectToHostEncrypted(url.host(), port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this, &CouchExchange::writeRequest);
            m_socket->connectToHost(url.host(), port);
        }
    }

    ~CouchExchange() override { closeSystemBuffer(); }

    // Ends the request now, whatever came; `done` is not called.
    void abort()
    {
        m_done = nullptr;
        finish(QNetworkReply::OperationCanceledError);
    }

    void timeOut()
    {
        m_answer.body = QByteArray();
        finish(QNetworkReply::TimeoutError, true);
    }

    std::function<void()> onFinished;

private:
    void writeRequest()
    {
        m_connected = true;
        keepSystemBuffer();
        heard();
        m_socket->write(m_request);
        m_request = QByteArray();
    }

    void heard()
    {
        if (m_silence.isActive())
            m_silence.start();
    }

    // A server may answer before it read the whole request and then reset the connection (a
    // proxy refusing a body too large with 413): the write fails, and Qt closes the socket,
    // while that answer waits unread in the system's buffer. A second descriptor of the same
    // connection still reads it. Over TLS the bytes are sealed, so only a plain connection
    // gets this second look.
    void keepSystemBuffer()
    {
        if (!m_secure && m_rawDescriptor < 0 && m_socket->socketDescriptor() >= 0)
            m_rawDescriptor = ::dup(int(m_socket->socketDescriptor()));
    }

    void readSystemBuffer()
    {
        if (m_rawDescriptor < 0)
            return;
        char piece[ReadPieceBytes];
        while (!m_finished) {
            const ssize_t got = ::recv(m_rawDescriptor, piece, sizeof piece, MSG_DONTWAIT);
            if (got <= 0)
                break;
            m_reader.feed(QByteArrayView(piece, got));
            settle();
        }
    }

    void closeSystemBuffer()
    {
        if (m_rawDescriptor >= 0)
            ::close(std::exchange(m_rawDescriptor, -1));
    }

    void read()
    {
        heard();
        char piece[ReadPieceBytes];
        while (!m_finished && m_socket->bytesAvailable() > 0) {
            const qint64 got = m_socket->read(piece, sizeof piece);
            if (got <= 0)
                break;
            m_reader.feed(QByteArrayView(piece, got));
            settle();
        }
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (m_finished)
            return;
        // What is left in the socket's buffer still belongs to the answer.
        read();
        if (m_finished)
            return;
        readSystemBuffer();
        if (m_finished)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            m_reader.endOfStream();
            settle();
            if (m_finished)
                return;
        }
        finish(socketNetworkError(error));
    }

    // Ends the request once the answer is complete, over its cap or broken.
    void settle()
    {
        switch (m_reader.state()) {
        case HttpResponseReader::State::Head:
        case HttpResponseReader::State::Body:
            return;
        case HttpResponseReader::State::Done:
            finish(QNetworkReply::NoError);
            return;
        case HttpResponseReader::State::OverCap:
            m_answer.overCap = m_cap;
            finish(QNetworkReply::OperationCanceledError);
            return;
        case HttpResponseReader::State::Malformed:
            finish(QNetworkReply::ProtocolFailure);
            return;
        }
    }

    void finish(QNetworkReply::NetworkError error, bool timedOut = false)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_silence.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        closeSystemBuffer();
        m_answer.networkError = error;
        m_answer.status = timedOut ? 0 : m_reader.status();
        // A secure connection that failed before it was made: the certificate the handshake
        // refused, or a handshake that broke off (the server closed, or spoke no TLS).
        if (m_secure && !m_connected && !timedOut && error != QNetworkReply::NoError &&
            error != QNetworkReply::OperationCanceledError &&
            error != QNetworkReply::TimeoutError &&
            (!m_certificateProblem.isEmpty() || m_tcpConnected))
            m_answer.tlsProblem =
                m_certificateProblem.isEmpty() ? couch::HandshakeBrokeOff : m_certificateProblem;
        if (error == QNetworkReply::NoError || error == QNetworkReply::OperationCanceledError)
            m_answer.body = m_reader.takeBody();
        if (timedOut)
            m_answer.body = QByteArray();
        bool isNumber = false;
        const int retryAfter = m_reader.header("Retry-After").trimmed().toInt(&isNumber);
        if (isNumber && retryAfter >= 0)
            m_answer.retryAfterSeconds = retryAfter;
        if (m_done)
            m_done(std::move(m_answer));
        if (onFinished)
            onFinished();
        deleteLater();
    }

    QAbstractSocket *m_socket = nullptr;
    HttpResponseReader m_reader;
    qint64 m_cap;
    std::function<void(couch::Reply)> m_done;
    couch::Reply m_answer;
    QByteArray m_request;
    QTimer m_silence;
    bool m_finished = false;
    bool m_secure = false;
    // A second descriptor of a plain connection, for an answer that came before a reset.
    int m_rawDescriptor = -1;
    // The connection is up (encrypted, when asked), and the request went out.
    bool m_connected = false;
    // The TCP connection is up (a failure after it and before encryption is the handshake's).
    bool m_tcpConnected = false;
    QString m_certificateProblem;
};

// Lives on the connection's thread, and everything in it is touched there only.
class CouchConnection::Worker : public QObject
{
public:
    QHash<quint64, QPointer<CouchExchange>> inFlight;

    void abortAll()
    {
        const auto exchanges = inFlight;
        inFlight.clear();
        for (const QPointer<CouchExchange> &exchange : exchanges) {
            if (exchange)
                exchange->abort();
        }
    }
};

CouchConnection::CouchConnection()
    : m_thread(new QThread)
    , m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("CouchConnection"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

CouchConnection::~CouchConnection()
{
    *m_closed = true;
    QThread *thread = m_thread;
    Worker *worker = m_worker;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QMetaObject::invokeMethod(worker, [worker, thread] {
        worker->abortAll();
        delete worker;
        thread->quit();
    });
}

quint64 CouchConnection::send(QNetworkRequest request, QByteArray method,
                              std::optional<QByteArray> body, qint64 cap,
                              std::function<void(couch::Reply)> done)
{
    const quint64 id = ++m_lastRequest;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, closed = m_closed, id, request, method, body, cap, done] {
            auto *exchange = new CouchExchange(
                request, method, body, cap,
                [closed, done](couch::Reply reply) {
                    if (!*closed)
                        done(std::move(reply));
                },
                worker);
            exchange->onFinished = [worker, id] { worker->inFlight.remove(id); };
            worker->inFlight.insert(id, exchange);
        });
    return id;
}

void CouchConnection::timeOut(quint64 request)
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request] {
        const QPointer<CouchExchange> exchange = worker->inFlight.value(request);
        if (exchange)
            exchange->timeOut();
    });
}

} // namespace sw
