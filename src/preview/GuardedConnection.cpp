/*
 * Runs one proxied connection as a state machine driven by socket signals and a single timer.
 * Client bytes gather in a buffer until the greeting and then the request are complete; the host
 * is resolved, the policy picks the addresses, and they are tried in turn until one connects. From
 * then on both sockets feed the same relay function, which each side's arriving data and drained
 * writes call again. Every ending passes through the Closing stage, which lets pending bytes go
 * out before the object deletes itself.
 */
#include "preview/GuardedConnection.h"

#include "preview/WebConnectionPolicy.h"

#include <QHostInfo>
#include <QTcpSocket>

#include <initializer_list>
#include <utility>

namespace sw {

namespace {

constexpr char SocksVersion = 5;
constexpr char NoAuthentication = 0;
constexpr char NoAcceptableMethod = char(0xFF);
constexpr char ConnectCommand = 1;
constexpr char IPv4Type = 1;
constexpr char DomainType = 3;
constexpr char IPv6Type = 4;

// Reply codes.
constexpr char Succeeded = 0;
constexpr char GeneralFailure = 1;
constexpr char NotAllowed = 2;
constexpr char HostUnreachable = 4;
constexpr char ConnectionRefused = 5;
constexpr char TimedOut = 6;
constexpr char CommandNotSupported = 7;
constexpr char AddressTypeNotSupported = 8;

// A greeting and a request fit in 300 bytes; more before the relay starts is not SOCKS.
constexpr qsizetype MaxHandshake = 1024;
// What one side may hold unsent before the relay stops reading the other.
constexpr qint64 RelayHighWater = 1 << 20;
// Used both as each socket's read limit and as the largest chunk the relay moves. A full socket
// buffer makes Qt stop reading, so a fast sender is slowed down instead of filling memory.
constexpr qint64 ReadBuffer = 256 * 1024;

QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}

// Network byte order: 0x01 0xBB gives 443. The quint8 casts matter because a signed char of 0xBB
// would extend its sign over the high byte. The caller must have checked that both bytes are
// there.
quint16 portAt(const QByteArray &data, qsizetype at)
{
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

} // namespace

GuardedConnection::GuardedConnection(QTcpSocket *client,
                                     std::shared_ptr<WebConnectionPolicy> policy, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_policy(std::move(policy))
{
    // The client socket now lives and dies with this object.
    m_client->setParent(this);
    m_client->setReadBufferSize(ReadBuffer);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GuardedConnection::timeUp);
    m_timer.start(HandshakeDeadline);
    connect(m_client, &QTcpSocket::readyRead, this, &GuardedConnection::readClient);
    connect(m_client, &QTcpSocket::disconnected, this, [this] { finishSide(m_client); });
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::Relaying)
            relay(m_upstream, m_client, false);
    });
    // Bytes that arrived before readyRead was connected raise no new signal, so they are read
    // here.
    readClient();
}

void GuardedConnection::readClient()
{
    if (m_stage == Stage::Relaying) {
        relay(m_client, m_upstream, false);
        return;
    }
    // While connecting, later client bytes stay in the socket until the relay starts.
    if (m_stage != Stage::Greeting && m_stage != Stage::Request)
        return;
    m_buffer += m_client->readAll();
    if (m_buffer.size() > MaxHandshake) {
        close();
        return;
    }
    // No return after a complete greeting: the request may already be in the same buffer.
    if (m_stage == Stage::Greeting && !readGreeting())
        return;
    if (m_stage == Stage::Request)
        readRequest();
}

// False means either that more bytes are needed or that the session was closed; the caller stops
// in both cases.
bool GuardedConnection::readGreeting()
{
    if (m_buffer.size() < 2)
        return false;
    if (m_buffer[0] != SocksVersion) {
        close();
        return false;
    }
    // Version, method count, then the methods: 05 01 00 has length 2 + 1 = 3.
    const qsizetype length = 2 + quint8(m_buffer[1]);
    if (m_buffer.size() < length)
        return false;
    const bool noAuthentication = m_buffer.mid(2, length - 2).contains(NoAuthentication);
    m_buffer.remove(0, length);
    if (!noAuthentication) {
        m_client->write(bytes({SocksVersion, NoAcceptableMethod}));
        close();
        return false;
    }
    m_client->write(bytes({SocksVersion, NoAuthentication}));
    m_stage = Stage::Request;
    return true;
}

bool GuardedConnection::readRequest()
{
    // Five bytes reach index 4, which holds the name's length in a domain request and is needed to
    // work out the total.
    if (m_buffer.size() < 5)
        return false;
    if (m_buffer[0] != SocksVersion) {
        close();
        return false;
    }
    // The total is a 4-byte header, the address and a 2-byte port. An 11-letter name gives 4 + 1 +
    // 11 + 2 = 18, with the port at offset 16.
    const char type = m_buffer[3];
    qsizetype length = 0;
    if (type == IPv4Type)
        length = 4 + 4 + 2;
    else if (type == IPv6Type)
        length = 4 + 16 + 2;
    else if (type == DomainType)
        length = 4 + 1 + quint8(m_buffer[4]) + 2;
    else {
        reply(AddressTypeNotSupported);
        close();
        return false;
    }
    if (m_buffer.size() < length)
        return false;
    if (m_buffer[1] != ConnectCommand) {
        reply(CommandNotSupported);
        close();
        return false;
    }
    QList<QHostAddress> literal;
    if (type == IPv4Type) {
        const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData() + 4);
        literal.append(QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 |
                                    quint32(bytes[2]) << 8 | quint32(bytes[3])));
        m_host = literal.constFirst().toString();
    } else if (type == IPv6Type) {
        literal.append(QHostAddress(reinterpret_cast<const quint8 *>(m_buffer.constData() + 4)));
        m_host = literal.constFirst().toString();
    } else {
        m_host = QString::fromLatin1(m_buffer.mid(5, quint8(m_buffer[4])));
    }
    m_port = portAt(m_buffer, length - 2);
    // Whatever follows the request is already payload; it stays in the buffer and is sent once the
    // destination connects.
    m_buffer.remove(0, length);
    m_stage = Stage::Connecting;
    // Restarting the timer replaces the handshake deadline, and this one also covers the lookup
    // and the policy's wait.
    m_timer.start(ConnectDeadline);

    if (const auto answers = m_policy->testAnswers(m_host)) {
        if (const auto delay = m_policy->testDelay(m_host); delay.count() > 0)
            QTimer::singleShot(delay, this, [this, answers = *answers] { resolved(answers); });
        else
            resolved(*answers);
    } else if (!literal.isEmpty()) {
        resolved(literal);
    } else {
        m_lookupId = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo &info) {
            // Marks the lookup as finished, so close() does not try to abort it.
            m_lookupId = -1;
            resolved(info.addresses());
        });
    }
    return true;
}

// Runs once per lookup and again on each page change while the policy waits. The stage check turns
// a late call, after a timeout or a close, into a no-op.
void GuardedConnection::resolved(const QList<QHostAddress> &addresses)
{
    if (m_stage != Stage::Connecting)
        return;
    if (addresses.isEmpty()) {
        reply(HostUnreachable);
        close();
        return;
    }
    // The policy judges the very addresses that are then connected to; the name is not looked up a
    // second time.
    const WebConnectionPolicy::Decision decision = m_policy->decide(m_host, m_port, addresses);
    if (decision.wait) {
        // Asked again whenever the shown pages change, until ConnectDeadline ends the wait.
        if (!m_waiting)
            m_waiting = connect(m_policy.get(), &WebConnectionPolicy::pagesChanged, this,
                                [this, addresses] { resolved(addresses); });
        return;
    }
    // Without this, a later page change would run the decision again and start another connect
    // over the one under way.
    disconnect(m_waiting);
    m_candidates = decision.addresses;
    if (m_candidates.isEmpty()) {
        reply(NotAllowed);
        close();
        return;
    }
    connectNext();
}

// Tries one candidate per call; a failed attempt calls it again, and an empty list ends the
// session with a refusal.
void GuardedConnection::connectNext()
{
    if (m_candidates.isEmpty()) {
        reply(ConnectionRefused);
        close();
        return;
    }
    // Deleted later, not at once, because this call may come from that socket's own error signal.
    if (m_upstream)
        m_upstream->deleteLater();
    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(ReadBuffer);
    connect(m_upstream, &QTcpSocket::connected, this, [this] {
        // The order matters: the success reply must be the first thing the client gets, and the
        // bytes kept from the handshake must reach the destination before newer ones read by the
        // relay.
        m_stage = Stage::Relaying;
        m_timer.start(IdleLimit);
        reply(Succeeded);
        m_upstream->write(std::exchange(m_buffer, {}));
        relay(m_client, m_upstream, false);
    });
    connect(m_upstream, &QTcpSocket::errorOccurred, this,
            [this, upstream = m_upstream](QAbstractSocket::SocketError) {
                // A replaced socket may still report an error, which must not use up another
                // candidate.
                if (upstream != m_upstream)
                    return;
                if (m_stage == Stage::Connecting)
                    connectNext();
            });
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
        if (m_stage == Stage::Relaying)
            relay(m_upstream, m_client, false);
    });
    connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::Relaying)
            relay(m_client, m_upstream, false);
    });
    connect(m_upstream, &QTcpSocket::disconnected, this, [this, upstream = m_upstream] {
        // During connecting, a failure belongs to the error handler, which moves on to the next
        // address.
        if (upstream == m_upstream && m_stage != Stage::Connecting)
            finishSide(m_upstream);
    });
    const QHostAddress address = m_candidates.takeFirst();
    WebConnectionPolicy::Endpoint target{address, m_port};
    if (const auto served = m_policy->testEndpoint(m_host, address))
        target = {served->address, served->port != 0 ? served->port : m_port};
    m_upstream->connectToHost(target.address, target.port);
}

void GuardedConnection::reply(char code)
{
    // The bound address is not used by the engine: all zeros.
    m_client->write(bytes({SocksVersion, code, 0, IPv4Type, 0, 0, 0, 0, 0, 0}));
}

// Stops once the receiver holds 1 MiB unsent; its bytesWritten signal resumes the flow. The limit
// is tested before each chunk, so up to 256 KiB may go over it. With `all`, the limit is ignored,
// since a closed sender's remaining bytes have to be taken now.
void GuardedConnection::relay(QTcpSocket *from, QTcpSocket *to, bool all)
{
    while (from->bytesAvailable() > 0 && (all || to->bytesToWrite() < RelayHighWater)) {
        const QByteArray chunk = from->read(ReadBuffer);
        if (chunk.isEmpty())
            break;
        to->write(chunk);
        m_active = true;
    }
}

void GuardedConnection::timeUp()
{
    if (m_stage == Stage::Closing) {
        // A side that takes nothing more of what is left to send.
        m_client->abort();
        if (m_upstream)
            m_upstream->abort();
        deleteLater();
        return;
    }
    // Reads and clears the flag in one step. If the last bytes move 10 s after a check, the next
    // check at 120 s only rearms the timer and the one at 240 s closes.
    if (m_stage == Stage::Relaying && std::exchange(m_active, false)) {
        m_timer.start(IdleLimit);
        return;
    }
    if (m_stage == Stage::Connecting)
        reply(TimedOut);
    close();
}

void GuardedConnection::finishSide(QTcpSocket *closed)
{
    if (m_stage == Stage::Closing) {
        deleteLater();
        return;
    }
    // Before the relay there is nothing to pass on, so a lost client simply ends the attempt.
    if (m_stage != Stage::Relaying) {
        close();
        return;
    }
    QTcpSocket *other = closed == m_client ? m_upstream : m_client;
    // What the closed side sent last still reaches the other, then that one closes too.
    relay(closed, other, true);
    m_stage = Stage::Closing;
    m_timer.start(IdleLimit);
    if (other->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    // disconnectFromHost() first sends what is still queued, so deletion waits for the signal; the
    // timer aborts a side that never drains.
    connect(other, &QTcpSocket::disconnected, this, &QObject::deleteLater, Qt::UniqueConnection);
    other->disconnectFromHost();
}

void GuardedConnection::close()
{
    if (m_stage == Stage::Closing)
        return;
    // Set before the sockets are touched, so signals raised by the teardown find Closing and do
    // not start another connect.
    m_stage = Stage::Closing;
    m_timer.start(HandshakeDeadline);
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_upstream)
        m_upstream->abort();
    // What was written (a refusal) is sent before the connection closes.
    connect(m_client, &QTcpSocket::disconnected, this, &QObject::deleteLater, Qt::UniqueConnection);
    m_client->disconnectFromHost();
    // A client that is already disconnected will not signal again, so deletion is requested
    // directly.
    if (m_client->state() == QAbstractSocket::UnconnectedState)
        deleteLater();
}

} // namespace sw
