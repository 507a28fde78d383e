#pragma once

#include "platform/cloud/CouchReplies.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QThread>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace sw {

// The HTTP side of the CouchDB client, on a thread of its own: requests go out and answers are
// collected there, each up to its cap, so the main thread never touches (nor waits for) an
// answer's bytes. On a virtual machine the first touch of fresh memory costs about 20 ms per
// megabyte, so even copying a page of changes there would hold up the window. Redirects are
// not followed: the credentials must never reach another address.
class CouchConnection
{
public:
    CouchConnection();
    // Aborts what is still on its way; no answer comes after this.
    ~CouchConnection();
    CouchConnection(const CouchConnection &) = delete;
    CouchConnection &operator=(const CouchConnection &) = delete;

    // Safe from any thread. `done` runs on the connection's thread with what came back: the
    // body cut off (the transfer aborted, Reply::overCap set) once it grows over `cap`.
    void send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
              qint64 cap, std::function<void(couch::Reply)> done);

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace sw
