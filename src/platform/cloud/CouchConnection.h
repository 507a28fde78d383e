#pragma once

#include "platform/cloud/CouchReplies.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace sw {

// The HTTP side of the CouchDB client, on a thread of its own: requests go out and answers are
// collected there, each up to its cap, so the main thread never touches (nor waits for) an
// answer's bytes. On a virtual machine the first touch of fresh memory costs about 20 ms per
// megabyte, so even copying a page of changes there would hold up the window. Redirects are
// not followed: the credentials must never reach another address.
//
// It speaks HTTP/1.1 itself, one connection per request, over a socket whose buffer is
// bounded, and reads each answer in pieces as they come: Qt's network access reads a
// chunked answer in a loop of its own thread that a server pouring out chunks never lets go
// of, so an endless answer grew the process by hundreds of MiB before an abort took.
class CouchConnection
{
public:
    CouchConnection();
    // Aborts what is still on its way, without waiting: the thread ends on its own
    // afterwards. No answer is handed to `done` after this returns.
    ~CouchConnection();
    CouchConnection(const CouchConnection &) = delete;
    CouchConnection &operator=(const CouchConnection &) = delete;

    // Safe from any thread. `done` runs on the connection's thread with what came back: the
    // body cut off (the transfer aborted, Reply::overCap set) once it grows over `cap`.
    // Answers the request's number, for timeOut().
    quint64 send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                 qint64 cap, std::function<void(couch::Reply)> done);
    // Ends the request as timed out (status 0, TimeoutError, no body) when it is still on its
    // way; nothing when its answer came already. Safe from any thread.
    void timeOut(quint64 request);

private:
    class Worker;

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    std::atomic<quint64> m_lastRequest = 0;
    // Set when the connection goes: answers still arriving are dropped.
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
};

} // namespace sw
