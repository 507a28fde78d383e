/*
 * Serves deliberately bad HTTP answers on a local port for a client under test. The outer object
 * belongs to the test's thread and owns a worker and the thread it runs on; its constructor
 * returns once the worker is listening, so the address can be read at once. On a connection, bytes
 * gather until the request head is complete, then the mode picks the answer, and the endless
 * answers refill the socket as it drains. The two sides share three atomic values, and teardown
 * deletes the worker on its own thread before that thread stops.
 */
#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <memory>

namespace sw::test {

// A server that answers every request for a database's change feed the way a broken or
// hostile one might: with a body that never ends (in one stream, or as valid rows for ever
// in chunks), with a body that drips a byte at a time (past a database that exists), or with
// every change since the token, ignoring the page size asked for. It runs on its own thread,
// so what it sends costs the test's main thread nothing.
class HostileCouchServer
{
public:
    enum class Mode { EndlessBody, EndlessChunkedRows, Drip, IgnoresLimit };

    explicit HostileCouchServer(Mode mode, int documents = 60'000)
        : m_worker(new Worker(mode, documents))
    {
        m_worker->moveToThread(&m_thread);
        m_thread.start();
        // Blocking makes the port known before the constructor returns. The thread must be running
        // by now, or this call would wait for ever.
        QMetaObject::invokeMethod(
            m_worker, [this] { m_worker->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~HostileCouchServer()
    {
        // The server and its sockets live on the worker's thread and must be destroyed there,
        // while its event loop still runs to take this call.
        QMetaObject::invokeMethod(
            m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_worker->port)); }
    // Counts bytes handed to the socket, which may still wait in its buffer, and leaves out HTTP
    // headers and chunk framing.
    qint64 bytesSent() const { return m_worker->sent; }
    // Connections open now.
    int openConnections() const { return m_worker->open; }

private:
    class Worker : public QObject
    {
    public:
        Worker(Mode mode, int documents)
            : m_mode(mode)
            , m_documents(documents)
        {
        }
        std::atomic<quint16> port = 0;
        std::atomic<qint64> sent = 0;
        std::atomic<int> open = 0;

        void listen()
        {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost);
            port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                    ++open;
                    connect(socket, &QObject::destroyed, this, [this] { --open; });
                    auto head = std::make_shared<QByteArray>();
                    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
                        *head += socket->readAll();
                        const qsizetype end = head->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const QByteArray request = head->left(end);
                        head->clear();
                        answer(socket, request);
                    });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        }

    private:
        void answer(QTcpSocket *socket, const QByteArray &head)
        {
            // In "GET /db/_changes?since=5 HTTP/1.1" item 1 is the target and since is 5; with no
            // such number since is 0 and the feed starts at the first change.
            const QByteArray target = head.split(' ').value(1);
            const int since = QUrlQuery(QUrl(QString::fromLatin1(target)).query())
                                  .queryItemValue("since")
                                  .toInt();
            if (m_mode == Mode::IgnoresLimit) {
                QByteArray body = "{\"results\":[";
                // With since at 59998 and 60000 documents this writes rows 59999 and 60000; a
                // since at or past the end gives no rows.
                for (int n = since + 1; n <= m_documents; ++n) {
                    const QByteArray number = QByteArray::number(n);
                    if (n > since + 1)
                        body += ',';
                    body += "{\"seq\":\"" + number + "\",\"id\":\"clip." + number +
                            "\",\"changes\":[{\"rev\":\"1-a\"}],\"doc\":{\"_id\":\"clip." + number +
                            "\",\"_rev\":\"1-a\",\"recordType\":\"Clip\",\"fields\":{\"type\":"
                            "\"text\"},\"encrypted\":{\"content\":\"text " +
                            number + "\"}}}";
                }
                body += "],\"last_seq\":\"" + QByteArray::number(m_documents) + "\"}";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                sent += body.size();
                return;
            }
            if (m_mode == Mode::EndlessChunkedRows) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n");
                writeChunk(socket, "{\"results\":[");
                // The counter is shared because connect() stores a copy of this lambda: the first
                // direct call and the later signals continue one numbering.
                const auto more = [this, socket, n = std::make_shared<int>(0)] {
                    // Stops at 1 MiB unsent and goes back to the event loop; bytesWritten calls it
                    // again. Without the bound the loop would fill memory and not return while the
                    // peer stays connected.
                    while (socket->state() == QAbstractSocket::ConnectedState &&
                           socket->bytesToWrite() < 1024 * 1024) {
                        QByteArray rows;
                        while (rows.size() < 16 * 1024) {
                            const QByteArray number = QByteArray::number(++*n);
                            rows += "{\"seq\":\"" + number + "\",\"id\":\"clip." + number +
                                    "\",\"changes\":[{\"rev\":\"1-a\"}],\"doc\":{\"_id\":\"clip." +
                                    number +
                                    "\",\"_rev\":\"1-a\",\"recordType\":\"Clip\",\"fields\":{"
                                    "\"type\":\"text\"}}},";
                        }
                        writeChunk(socket, rows);
                    }
                };
                connect(socket, &QTcpSocket::bytesWritten, this, more);
                more();
                return;
            }
            // "PUT /db" has one slash and creates a database; "PUT /db/doc" has two and goes on to
            // the drip.
            if (m_mode == Mode::Drip && head.startsWith("PUT ") && target.count('/') == 1 &&
                !target.contains('?')) {
                // The database exists; what follows it (the marker) drips.
                socket->write("HTTP/1.1 412 Precondition Failed\r\nContent-Type: "
                              "application/json\r\nContent-Length: 23\r\nConnection: close\r\n"
                              "\r\n{\"error\":\"file_exists\"}");
                return;
            }
            if (m_mode == Mode::Drip) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\n\r\n{\"results\":[");
                // A space every 100 ms is legal JSON white space, so the answer looks alive and
                // valid but gets no further. The socket owns the timer, which goes with it.
                auto *drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [this, socket] {
                    socket->write(" ");
                    ++sent;
                });
                drip->start(100);
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Connection: close\r\n\r\n{\"results\":[");
            // An entry is 52 bytes, so 1260 whole ones make a block of 65520 bytes and the next
            // block starts on a new row.
            static const QByteArray chunk = [] {
                QByteArray entry = R"({"seq":"1","id":"clip.x","changes":[{"rev":"1-a"}]},)";
                return entry.repeated(64 * 1024 / entry.size());
            }();
            const auto more = [this, socket] {
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 1024 * 1024) {
                    socket->write(chunk);
                    sent += chunk.size();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
        }

        // The size goes first in hexadecimal, so the 12 opening bytes are announced as "c". The
        // data must not be empty, as a zero size ends a chunked body.
        void writeChunk(QTcpSocket *socket, const QByteArray &data)
        {
            socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            sent += data.size();
        }

        Mode m_mode;
        int m_documents;
        QTcpServer *m_server = nullptr;
    };

    Worker *m_worker;
    QThread m_thread;
};

} // namespace sw::test
