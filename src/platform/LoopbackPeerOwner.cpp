#include "platform/LoopbackPeerOwner.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sw {

namespace {

// One end of a connection: the address as four words in network order (IPv4 in the first),
// and the port in network order.
struct End
{
    quint32 address[4] = {};
    quint16 port = 0;
};

bool endOf(const sockaddr_storage &storage, End &end)
{
    if (storage.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&storage);
        std::memcpy(end.address, &in->sin_addr, sizeof in->sin_addr);
        end.port = in->sin_port;
        return true;
    }
    if (storage.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        std::memcpy(end.address, &in6->sin6_addr, sizeof in6->sin6_addr);
        end.port = in6->sin6_port;
        return true;
    }
    return false;
}

// A closed descriptor on every way out.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

enum class Answer { Found, NotFound, Unavailable };

// Asks for the one socket whose own end is `peer` and whose other end is `local`.
Answer askSocketDiagnostics(int family, const End &peer, const End &local, uid_t &owner)
{
    const Descriptor netlink{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (netlink.fd < 0)
        return Answer::Unavailable;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = peer.port;
    message.request.id.idiag_dport = local.port;
    std::memcpy(message.request.id.idiag_src, peer.address, sizeof peer.address);
    std::memcpy(message.request.id.idiag_dst, local.address, sizeof local.address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) != ssize_t(sizeof message))
        return Answer::Unavailable;
    alignas(nlmsghdr) char buffer[8192];
    ssize_t length = 0;
    do
        length = ::recv(netlink.fd, buffer, sizeof buffer, 0);
    while (length < 0 && errno == EINTR);
    if (length < 0)
        return Answer::Unavailable;
    int remaining = int(length);
    for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
            // No such socket is an answer; anything else means the kernel cannot tell.
            return error->error == -ENOENT ? Answer::NotFound : Answer::Unavailable;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        if (found->id.idiag_sport != peer.port || found->id.idiag_dport != local.port ||
            std::memcmp(found->id.idiag_src, peer.address, sizeof peer.address) != 0 ||
            std::memcmp(found->id.idiag_dst, local.address, sizeof local.address) != 0)
            continue;
        // A socket no process holds any more (closed, lingering in TIME_WAIT or on its way
        // there, which the kernel reports as owned by root) has no owner to speak of.
        if (found->idiag_inode == 0 || found->idiag_state == TCP_TIME_WAIT)
            return Answer::NotFound;
        owner = found->idiag_uid;
        return Answer::Found;
    }
    return Answer::NotFound;
}

// The same from /proc/net/tcp or tcp6, whose lines name both ends as the words of the address
// in hexadecimal, as the machine stores them, and the port, then the state, the owner in the
// eighth field and the socket's inode in the tenth.
Answer askProcNet(int family, const End &peer, const End &local, uid_t &owner)
{
    const int words = family == AF_INET ? 1 : 4;
    const auto text = [words](const End &end) {
        QByteArray out;
        for (int i = 0; i < words; ++i)
            out += QByteArray::number(end.address[i], 16).rightJustified(8, '0').toUpper();
        return out + ':' + QByteArray::number(ntohs(end.port), 16).rightJustified(4, '0').toUpper();
    };
    QFile table(family == AF_INET ? QStringLiteral("/proc/net/tcp")
                                  : QStringLiteral("/proc/net/tcp6"));
    if (!table.open(QIODevice::ReadOnly))
        return Answer::Unavailable;
    const QByteArray own = text(peer);
    const QByteArray other = text(local);
    // Read whole: the file says its size is 0, so reading it line by line stops at once.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || fields[1] != own || fields[2] != other)
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        bool stateOk = false;
        const uint state = fields[3].toUInt(&stateOk, 16);
        bool inodeOk = false;
        const qulonglong inode = fields[9].toULongLong(&inodeOk);
        if (!ok || !stateOk || !inodeOk)
            return Answer::Unavailable;
        // As above: a socket no process holds has no owner.
        if (inode == 0 || state == TCP_TIME_WAIT)
            return Answer::NotFound;
        owner = uid;
        return Answer::Found;
    }
    return Answer::NotFound;
}

} // namespace

std::optional<uid_t> loopbackPeerOwner(qintptr descriptor)
{
    sockaddr_storage localAddress = {};
    sockaddr_storage peerAddress = {};
    socklen_t localLength = sizeof localAddress;
    socklen_t peerLength = sizeof peerAddress;
    if (::getsockname(int(descriptor), reinterpret_cast<sockaddr *>(&localAddress), &localLength) !=
            0 ||
        ::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peerAddress), &peerLength) !=
            0 ||
        localAddress.ss_family != peerAddress.ss_family)
        return std::nullopt;
    End local;
    End peer;
    if (!endOf(localAddress, local) || !endOf(peerAddress, peer))
        return std::nullopt;
    const int family = localAddress.ss_family;
    uid_t owner = 0;
    Answer answer = askSocketDiagnostics(family, peer, local, owner);
    if (answer == Answer::Unavailable)
        answer = askProcNet(family, peer, local, owner);
    if (answer != Answer::Found)
        return std::nullopt;
    return owner;
}

} // namespace sw
