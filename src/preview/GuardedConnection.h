#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class QTcpSocket;

namespace sw {

class WebConnectionPolicy;

// One connection of the web engine through WebConnectionGuard: a SOCKS5 session (no
// authentication, CONNECT only) that resolves the host itself, asks the policy which of its
// addresses may be reached, connects to one and then relays both ways. What it refuses is
// answered "not allowed", which the engine reports as a failed load. Reads at most a small
// request before the relay, and relays with bounded buffers. Each step has its time: a client
// that has not asked within HandshakeDeadline, a destination that has not answered within
// ConnectDeadline and a relay that moved nothing either way for IdleLimit (to twice that) are
// closed. A connection the policy holds back waits within ConnectDeadline too, and fails
// closed past it. Lives on the guard's thread and deletes itself when either side is done.
class GuardedConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds HandshakeDeadline{5};
    static constexpr std::chrono::seconds ConnectDeadline{30};
    static constexpr std::chrono::seconds IdleLimit{120};

    GuardedConnection(QTcpSocket *client, std::shared_ptr<WebConnectionPolicy> policy,
                      QObject *parent = nullptr);

private:
    enum class Stage { Greeting, Request, Connecting, Relaying, Closing };

    void readClient();
    bool readGreeting();
    bool readRequest();
    void resolved(const QList<QHostAddress> &addresses);
    void connectNext();
    void reply(char code);
    void relay(QTcpSocket *from, QTcpSocket *to, bool all);
    void finishSide(QTcpSocket *closed);
    void timeUp();
    void close();

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    std::shared_ptr<WebConnectionPolicy> m_policy;
    Stage m_stage = Stage::Greeting;
    QByteArray m_buffer;
    QString m_host;
    quint16 m_port = 0;
    QList<QHostAddress> m_candidates;
    int m_lookupId = -1;
    QMetaObject::Connection m_waiting; // while the policy says to wait
    QTimer m_timer;        // the current step's deadline; while relaying, the idle check
    bool m_active = false; // whether the relay moved anything since the last idle check
};

} // namespace sw
