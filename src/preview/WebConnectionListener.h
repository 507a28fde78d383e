#pragma once

#include <QTcpServer>

#include <chrono>
#include <memory>

namespace sw {

class WebConnectionPolicy;

// The guard's door (see WebConnectionGuard): a listener on loopback that opens a
// GuardedConnection for this user's own processes only. Every user of the machine can reach
// the port, so a connection from another user's process, or one past the cap on open
// connections, is closed as soon as it is accepted, with a reset, holding nothing afterwards.
// When accepting fails (the process is out of descriptors) it waits AcceptRetry before trying
// again instead of spinning. Lives on the guard's thread.
class WebConnectionListener : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds AcceptRetry{500};

    explicit WebConnectionListener(std::shared_ptr<WebConnectionPolicy> policy,
                                   QObject *parent = nullptr);

    // Connections open at once: enough for the engine (it keeps a few dozen to a proxy), far
    // within the process's descriptor limit, whose soft value decides it (an eighth of it,
    // at most MaxConnections), so the rest of the program always finds descriptors.
    static constexpr int MaxConnections = 256;
    static int connectionCapForLimit();

    int openConnections() const { return m_open; }
    int cap() const { return m_cap; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static void refuse(qintptr descriptor);

    std::shared_ptr<WebConnectionPolicy> m_policy;
    int m_cap;
    int m_open = 0;
};

} // namespace sw
