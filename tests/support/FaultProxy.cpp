/*
 * Reads HTTP requests on a loopback port and meets each with a configured fault or relays it to
 * the upstream server. The worker does the socket work on its own thread: accept() hooks each
 * client to readRequest(), which gathers head and body for handle(), which picks a fault or calls
 * forward(). Rules, limits and path lists are shared under the worker's mutex, so callers reach
 * them directly. Starting, going down and shutting down touch sockets, so they run on the worker's
 * thread while the caller blocks.
 */
#include "support/FaultProxy.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace sw::test {

// A fault for the requests whose path holds pathPart. Outside the anonymous namespace: the
// worker, which the header names, holds the list of them.
struct FaultRule
{
    enum class Kind { Status, Garbage, Reset };
    Kind kind = Kind::Status;
    int status = 0;
    // -1: until cleared.
    int count = -1;
    // Matched against method and path as one string: "PUT /db/" takes one method, "/db/" takes
    // every method.
    QString pathPart;
};

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 408:
        return "Request Timeout";
    case 413:
        return "Request Entity Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

QByteArray answer(int status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nServer: nginx\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray nginxPage(int status)
{
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
           "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// Closes with a reset rather than an orderly shutdown.
void resetSocket(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        // Linger with a timeout of zero makes the close send a reset. It has to be set before
        // abort(), which gives up the descriptor.
        const linger hard{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    socket->abort();
}

} // namespace

// Lives on the proxy's thread; the settings are shared with callers under the mutex.
class FaultProxyWorker : public QObject
{
public:
    explicit FaultProxyWorker(QUrl upstream)
        : m_upstream(std::move(upstream))
    {
    }

    // Guards the rules, limits and path lists below. The server and sockets need no lock, as they
    // are used on the worker's thread alone.
    mutable QMutex mutex;
    QList<FaultRule> rules;
    qint64 bodyLimit = 0;
    bool earlyLimit = false;
    QList<QString> seenPaths;
    QList<QString> forwardedPaths;

    bool listen(quint16 port)
    {
        // Created here and not in the constructor, which runs on the caller's thread: the server
        // must belong to the thread that runs it.
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &FaultProxyWorker::accept);
        }
        if (m_server->isListening())
            return true;
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return false;
        // Kept so that setDown(false) listens on the same port again and url() still holds after
        // an outage.
        m_port = m_server->serverPort();
        return true;
    }
    quint16 port() const { return m_port; }

    void setDown(bool down)
    {
        if (!down) {
            listen(m_port);
            return;
        }
        if (m_server)
            m_server->close();
        // Finds upstream sockets as well as clients. The disconnected handlers that abort() sets
        // off delete through deleteLater(), so the list stays valid during the loop.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }

    void shutDown()
    {
        setDown(true);
        // Deletes sockets and server on their own thread, so none are left when the worker itself
        // is freed on another.
        qDeleteAll(children());
        m_server = nullptr;
    }

private:
    struct Pending
    {
        QByteArray head;
        QByteArray body;
        // -1 until the head is complete, which is how readRequest() tells its two phases apart.
        qint64 bodyLength = -1;
        // Counted apart from body.size(), because an oversized body is dropped as it comes in.
        qint64 bodyRead = 0;
        bool tooLarge = false;
        bool done = false;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            client->setParent(this);
            auto pending = std::make_shared<Pending>();
            connect(client, &QTcpSocket::readyRead, this,
                    [this, client, pending] { readRequest(client, *pending); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    // Runs for each chunk that arrives, so a request may be split anywhere, even inside the blank
    // line that ends its head. What was read so far stays in pending, and handle() runs once, when
    // the whole body is in.
    void readRequest(QTcpSocket *client, Pending &pending)
    {
        if (pending.done) {
            client->readAll();
            return;
        }
        if (pending.bodyLength < 0) {
            pending.head += client->readAll();
            const qsizetype end = pending.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Bytes past the blank line already belong to the body. With a Content-Length of 10
            // and 4 bytes here, bodyRead starts at 4 and the request waits for 6 more.
            pending.body = pending.head.mid(end + 4);
            pending.head.truncate(end + 4);
            // Without a Content-Length the body counts as empty and the request is handled at
            // once.
            pending.bodyLength = 0;
            for (const QByteArray &line : pending.head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    pending.bodyLength = line.mid(15).trimmed().toLongLong();
            }
            QMutexLocker lock(&mutex);
            // Decided once, with the head, so a later setBodyLimit() leaves a request under way
            // alone. A limit of 1000 passes 1000 bytes and refuses 1001.
            pending.tooLarge = bodyLimit > 0 && pending.bodyLength > bodyLimit;
            pending.bodyRead = pending.body.size();
            if (pending.tooLarge)
                pending.body.clear();
            if (pending.tooLarge && earlyLimit) {
                // Refused on its head; the rest of the body meets a reset.
                const QByteArray head = pending.head;
                seenPaths.append(
                    QString::fromLatin1(head.left(head.indexOf("\r\n")).split(' ').value(1)));
                pending.done = true;
                lock.unlock();
                client->write(answer(413, "text/html", nginxPage(413)));
                // Hands the answer to the system first, since abort() discards what is still in
                // the socket's write buffer.
                client->flush();
                resetSocket(client);
                return;
            }
        } else {
            const QByteArray more = client->readAll();
            pending.bodyRead += more.size();
            if (!pending.tooLarge)
                pending.body += more;
        }
        if (pending.bodyRead < pending.bodyLength)
            return;
        pending.done = true;
        handle(client, pending);
    }

    void handle(QTcpSocket *client, Pending &pending)
    {
        const QList<QByteArray> requestLine =
            pending.head.left(pending.head.indexOf("\r\n")).split(' ');
        const QString path =
            requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        // A filter may name the method too ("PUT /db/_local/").
        const QString methodAndPath =
            requestLine.isEmpty() ? path : QString::fromLatin1(requestLine[0]) + ' ' + path;
        // A copy, so that it outlives both the lock and the removal of a used-up rule.
        std::optional<FaultRule> fault;
        {
            QMutexLocker lock(&mutex);
            seenPaths.append(path);
            // The first matching rule in list order wins, and only that one is counted down. A
            // count of 2 drops to 1 on the first match, then to 0 on the second, which removes the
            // rule; -1 is never counted down.
            for (qsizetype i = 0; i < rules.size(); ++i) {
                FaultRule &rule = rules[i];
                if (!methodAndPath.contains(rule.pathPart))
                    continue;
                fault = rule;
                if (rule.count > 0 && --rule.count == 0)
                    rules.removeAt(i);
                break;
            }
        }
        if (pending.tooLarge) {
            reply(client, answer(413, "text/html", nginxPage(413)));
            return;
        }
        if (fault) {
            switch (fault->kind) {
            case FaultRule::Kind::Status:
                reply(client, answer(fault->status, "text/html", nginxPage(fault->status)));
                return;
            case FaultRule::Kind::Garbage:
                reply(client, answer(200, "text/html",
                                     "<html><body>Down for maintenance</body></html>\r\n"));
                return;
            case FaultRule::Kind::Reset:
                resetSocket(client);
                return;
            }
        }
        forward(client, pending, path);
    }

    void reply(QTcpSocket *client, const QByteArray &bytes)
    {
        client->write(bytes);
        client->disconnectFromHost();
    }

    // Relays the request over a new upstream connection. Because it asks for "Connection: close",
    // the upstream's disconnection marks the end of the answer, and no response length has to be
    // parsed.
    void forward(QTcpSocket *client, const Pending &pending, const QString &path)
    {
        QByteArray head;
        for (const QByteArray &line : pending.head.split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            // An empty line kept here would end the head before the Connection line added below.
            if (lower.isEmpty() || lower.startsWith("connection:") ||
                lower.startsWith("keep-alive:"))
                continue;
            head += line.trimmed() + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        auto *upstream = new QTcpSocket(this);
        // The client deletes itself once disconnected, possibly while upstream handlers can still
        // run.
        QPointer<QTcpSocket> to(client);
        auto statusSeen = std::make_shared<bool>(false);
        connect(upstream, &QTcpSocket::connected, upstream,
                [upstream, bytes = head + pending.body] { upstream->write(bytes); });
        connect(upstream, &QTcpSocket::readyRead, this, [this, upstream, to, path, statusSeen] {
            const QByteArray bytes = upstream->readAll();
            // Only the first chunk is checked for the status: in "HTTP/1.1 200 OK", index 9 is the
            // first digit of 200.
            if (!std::exchange(*statusSeen, true) && bytes.startsWith("HTTP/1.") &&
                bytes.mid(9, 1) == "2") {
                QMutexLocker lock(&mutex);
                forwardedPaths.append(path);
            }
            if (to)
                to->write(bytes);
        });
        const auto finish = [upstream, to] {
            upstream->deleteLater();
            if (to)
                to->disconnectFromHost();
        };
        connect(upstream, &QTcpSocket::disconnected, this, finish);
        // A refused or failed connection never reports a disconnection.
        connect(upstream, &QTcpSocket::errorOccurred, this, [upstream, finish] {
            if (upstream->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        // A client that goes away ends the upstream exchange too.
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        upstream->connectToHost(m_upstream.host(), quint16(m_upstream.port(80)));
    }

    QUrl m_upstream;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

FaultProxy::FaultProxy(QUrl upstream)
    : m_worker(std::make_unique<FaultProxyWorker>(std::move(upstream)))
{
    m_thread.setObjectName(QStringLiteral("FaultProxy"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

FaultProxy::~FaultProxy()
{
    // Has to come before quit(), since a blocking call needs the thread's event loop still running
    // to return.
    QMetaObject::invokeMethod(
        m_worker.get(), [this] { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool FaultProxy::start(quint16 port)
{
    bool listening = false;
    // The caller waits, so capturing locals by reference holds. Called from the proxy's own
    // thread, this would deadlock.
    QMetaObject::invokeMethod(
        m_worker.get(), [&] { listening = m_worker->listen(port); }, Qt::BlockingQueuedConnection);
    return listening;
}

QUrl FaultProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_worker->port()));
}

namespace {

// Replaces an older rule of the same kind and filter; a count of 0 just removes it. After
// failWith(502, 3) and failWith(503, 1) with one filter, only the 503 is left.
void addRule(FaultProxyWorker &worker, FaultRule rule)
{
    QMutexLocker lock(&worker.mutex);
    worker.rules.removeIf([&](const FaultRule &old) {
        return old.kind == rule.kind && old.pathPart == rule.pathPart;
    });
    if (rule.count != 0)
        worker.rules.append(std::move(rule));
}

} // namespace

void FaultProxy::failWith(int status, int count, const QString &pathPart)
{
    addRule(*m_worker, {FaultRule::Kind::Status, status, count, pathPart});
}

void FaultProxy::answerGarbage(int count, const QString &pathPart)
{
    addRule(*m_worker, {FaultRule::Kind::Garbage, 200, count, pathPart});
}

void FaultProxy::resetConnections(int count, const QString &pathPart)
{
    addRule(*m_worker, {FaultRule::Kind::Reset, 0, count, pathPart});
}

void FaultProxy::setBodyLimit(qint64 bytes, bool early)
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->bodyLimit = bytes;
    m_worker->earlyLimit = early;
}

void FaultProxy::setDown(bool down)
{
    QMetaObject::invokeMethod(
        m_worker.get(), [this, down] { m_worker->setDown(down); }, Qt::BlockingQueuedConnection);
}

void FaultProxy::clear()
{
    {
        QMutexLocker lock(&m_worker->mutex);
        m_worker->rules.clear();
        m_worker->bodyLimit = 0;
    }
    // Called with the mutex released: the worker may be waiting for it, and blocking on the worker
    // while holding it would deadlock both.
    setDown(false);
}

int FaultProxy::requestCount(const QString &pathPart) const
{
    QMutexLocker lock(&m_worker->mutex);
    return int(std::count_if(m_worker->seenPaths.begin(), m_worker->seenPaths.end(),
                             [&](const QString &path) { return path.contains(pathPart); }));
}

int FaultProxy::forwardedCount(const QString &pathPart) const
{
    QMutexLocker lock(&m_worker->mutex);
    return int(std::count_if(m_worker->forwardedPaths.begin(), m_worker->forwardedPaths.end(),
                             [&](const QString &path) { return path.contains(pathPart); }));
}

bool FaultProxy::command(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    const QString &verb = words[0];
    bool ok = true;
    // A missing word gives the fallback; one that is present but not a number makes command()
    // return false.
    const auto number = [&](int index, int fallback) {
        if (words.size() <= index)
            return fallback;
        bool isNumber = false;
        const int value = words[index].toInt(&isNumber);
        ok = ok && isNumber;
        return value;
    };
    // The filter is the rest of the line: it may hold a method and a path.
    const auto word = [&](int index) { return words.mid(index).join(QLatin1Char(' ')); };
    // The filter follows the count, so it needs the count written out: "fail 502 -1 PUT
    // /db/_local/" gives status 502, count -1 and the filter "PUT /db/_local/".
    if (verb == QLatin1String("fail") && words.size() >= 2)
        failWith(number(1, 502), number(2, -1), word(3));
    else if (verb == QLatin1String("garbage"))
        answerGarbage(number(1, -1), word(2));
    else if (verb == QLatin1String("reset"))
        resetConnections(number(1, -1), word(2));
    else if (verb == QLatin1String("limit") && (words.size() == 2 || word(2) == "early"))
        setBodyLimit(words[1].toLongLong(&ok), words.size() == 3);
    else if (verb == QLatin1String("down"))
        setDown(true);
    else if (verb == QLatin1String("up"))
        setDown(false);
    else if (verb == QLatin1String("clear"))
        clear();
    else
        return false;
    return ok;
}

} // namespace sw::test
