#pragma once

#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

namespace sw::test {

class FaultProxyWorker;

// An HTTP proxy on 127.0.0.1 in front of a sync server (usually SyncTestServer) that fails the
// way real deployments fail: a reverse proxy answering 502 while the database restarts, a
// request-body limit answered with 413, a 200 whose body is not JSON, connections reset, or
// nothing listening at all. Point the client (or the real program's account) at url().
//
// It runs on its own thread, so it keeps answering while the test's main thread waits or
// blocks; every setter is safe from any thread and takes effect for the next request. A fault
// given a count applies to that many matching requests, then switches itself off; a count of
// -1 lasts until clear(). A path filter limits a fault to requests whose path contains it
// (for example "_bulk_docs"), or whose method and path do ("PUT /db/_local/"). One request per
// connection: each answer closes its connection.
//
// For another process, the same switches are lines of text (see command()); the program
// stashwell-fault-proxy reads them from its standard input.
class FaultProxy
{
public:
    explicit FaultProxy(QUrl upstream);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Listens on a free loopback port (or the given one); false when it cannot.
    bool start(quint16 port = 0);
    QUrl url() const;

    // Answers `status` (with a small HTML body, as nginx does) instead of forwarding.
    void failWith(int status, int count = -1, const QString &pathPart = {});
    // Answers 200 with a body that is not JSON.
    void answerGarbage(int count = -1, const QString &pathPart = {});
    // Closes the connection with a reset once the request has arrived.
    void resetConnections(int count = -1, const QString &pathPart = {});
    // Request bodies over this many bytes get 413 (after the body was read, as nginx does;
    // or, `early`, as soon as the head is read, and the connection is then reset while the
    // client still sends); 0 lifts the limit.
    void setBodyLimit(qint64 bytes, bool early = false);
    // Down: connections are refused (nothing listens on the port) and open ones are closed.
    void setDown(bool down);
    // Lifts every fault and the body limit; the proxy is up again.
    void clear();

    // Requests that reached the proxy, and those whose path contains `pathPart`.
    int requestCount(const QString &pathPart = {}) const;
    // Requests answered with 2xx by the upstream server (forwarded successfully), by path part.
    int forwardedCount(const QString &pathPart = {}) const;

    // One control line (the filter is the rest of the line): "fail 502 [count] [path]", "garbage
    // [count] [path]", "reset [count] [path]", "limit <bytes> [early]", "down", "up", "clear".
    // False when not understood.
    bool command(const QString &line);

private:
    std::unique_ptr<FaultProxyWorker> m_worker;
    QThread m_thread;
};

} // namespace sw::test
