/*
 * Accepts connections on behalf of the guard and hands each admitted one to a GuardedConnection. A
 * new descriptor passes the cap and the owner check before a socket is made for it; one that fails
 * is reset. The open count rises on admission and falls when the connection object is destroyed,
 * so it needs no other bookkeeping.
 */
#include "preview/WebConnectionListener.h"

#include "platform/LoopbackPeerOwner.h"
#include "preview/GuardedConnection.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sw {

WebConnectionListener::WebConnectionListener(std::shared_ptr<WebConnectionPolicy> policy,
                                             QObject *parent)
    : QTcpServer(parent)
    , m_policy(std::move(policy))
    , m_cap(connectionCapForLimit())
{
    // Qt stops accepting after such a failure; try again later, when descriptors may be back.
    connect(this, &QTcpServer::acceptError, this,
            [this] { QTimer::singleShot(AcceptRetry, this, [this] { resumeAccepting(); }); });
}

int WebConnectionListener::connectionCapForLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MaxConnections;
    // A soft limit of 1024 gives 128, 4096 gives 512 and is cut to 256, and 4 gives 0 and is
    // raised to 1.
    return int(std::clamp<rlim_t>(limit.rlim_cur / 8, 1, MaxConnections));
}

void WebConnectionListener::incomingConnection(qintptr descriptor)
{
    // The cap comes first, so a connection over it costs no owner lookup.
    if (m_open >= m_cap || loopbackPeerOwner(descriptor) != ::getuid()) {
        refuse(descriptor);
        return;
    }
    auto *client = new QTcpSocket;
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        refuse(descriptor);
        return;
    }
    ++m_open;
    auto *connection = new GuardedConnection(client, m_policy, this);
    connect(connection, &QObject::destroyed, this, [this] { --m_open; });
}

void WebConnectionListener::refuse(qintptr descriptor)
{
    // A reset rather than a close: nothing of the connection stays behind on this side.
    const linger reset{1, 0};
    (void)::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(int(descriptor));
}

} // namespace sw
