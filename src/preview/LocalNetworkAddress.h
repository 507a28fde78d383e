#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace sw {

// Which addresses a previewed web page may not reach unless it is on one itself: this machine
// and the networks around it. Header-only, as the web engine module shares it with the program.
// Safe from any thread.

// The IPv4 address an IPv6 one leads to, where it carries one: the IPv4-compatible form
// (::a.b.c.d, still sent to a.b.c.d by some stacks) and NAT64's well-known prefix
// (64:ff9b::/96, whose translator connects to a.b.c.d). Nothing for other addresses.
inline std::optional<QHostAddress> embeddedIPv4Address(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    static constexpr quint8 nat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr quint8 compatible[12] = {};
    if (!std::equal(v6.c, v6.c + 12, nat64) && !std::equal(v6.c, v6.c + 12, compatible))
        return std::nullopt;
    return QHostAddress(quint32(v6[12]) << 24 | quint32(v6[13]) << 16 | quint32(v6[14]) << 8 |
                        quint32(v6[15]));
}

// Loopback (127.0.0.0/8, ::1), unspecified (0.0.0.0/8, ::, both reach this machine), link-local
// (169.254.0.0/16, fe80::/10), private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, the carriers'
// shared 100.64.0.0/10, fc00::/7 and the old site-local fec0::/10), multicast and broadcast; an
// IPv4 address also in its IPv4-mapped, IPv4-compatible and NAT64 forms. A null address counts
// as local.
inline bool isLocalNetworkAddress(const QHostAddress &address)
{
    if (address.isNull())
        return true;
    bool isIPv4 = false;
    quint32 v4 = address.toIPv4Address(&isIPv4);
    if (const auto embedded = embeddedIPv4Address(address)) {
        v4 = embedded->toIPv4Address();
        isIPv4 = true;
    }
    if (isIPv4) {
        const quint32 a = v4 >> 24;
        const quint32 b = (v4 >> 16) & 0xFF;
        return a == 0 || a == 10 || a == 127 || (a == 100 && (b & 0xC0) == 64) ||
               (a == 169 && b == 254) || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) ||
               a >= 224;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const quint8 first = v6[0];
    const quint8 second = v6[1];
    return (first & 0xFE) == 0xFC                        // fc00::/7
           || (first == 0xFE && (second & 0xC0) == 0x80) // fe80::/10
           || (first == 0xFE && (second & 0xC0) == 0xC0) // fec0::/10
           || first == 0xFF;                             // multicast
}

// Every address of this machine's own interfaces, read now (they come and go with networks).
// Whatever the address, a connection to one of them stays on this machine, past any firewall
// on the network card.
inline QList<QHostAddress> thisMachinesAddresses()
{
    return QNetworkInterface::allAddresses();
}

// The same address, also between an IPv4 address and its IPv4-mapped form, scope aside.
inline bool isSameAddress(const QHostAddress &a, const QHostAddress &b)
{
    bool aIsIPv4 = false;
    bool bIsIPv4 = false;
    const quint32 a4 = a.toIPv4Address(&aIsIPv4);
    const quint32 b4 = b.toIPv4Address(&bIsIPv4);
    if (aIsIPv4 || bIsIPv4)
        return aIsIPv4 && bIsIPv4 && a4 == b4;
    const Q_IPV6ADDR a6 = a.toIPv6Address();
    const Q_IPV6ADDR b6 = b.toIPv6Address();
    return std::equal(a6.c, a6.c + 16, b6.c);
}

// As above, and also any of this machine's own addresses (`own`, thisMachinesAddresses()), in
// any of the forms above.
inline bool isLocalNetworkAddress(const QHostAddress &address, const QList<QHostAddress> &own)
{
    const QHostAddress destination = embeddedIPv4Address(address).value_or(address);
    return isLocalNetworkAddress(address) ||
           std::any_of(own.begin(), own.end(), [&destination](const QHostAddress &mine) {
               return isSameAddress(destination, mine);
           });
}

// Whether a host whose name gave these answers is on this machine or its networks: only when
// every answer is. A name that answers with a public address and a local one is public, and
// its local answers are never used for it; a name with no answer is not local.
inline bool isLocalNetworkHost(const QList<QHostAddress> &answers, const QList<QHostAddress> &own)
{
    return !answers.isEmpty() &&
           std::all_of(answers.begin(), answers.end(), [&own](const QHostAddress &answer) {
               return isLocalNetworkAddress(answer, own);
           });
}

// A host as the engine names it and as a page's address may: an address in its canonical form
// (no brackets), a name lower case in its ASCII form (an internationalised name as punycode,
// which is what the engine sends), without a trailing dot.
inline QString canonicalHostName(QString host)
{
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (QHostAddress address; address.setAddress(host))
        return address.toString();
    // Also maps full-width letters, digits and dots to their ASCII forms, as the engine does.
    // A name the conversion refuses stays as it is, in lower case.
    if (const QByteArray ace = QUrl::toAce(host); !ace.isEmpty())
        host = QString::fromLatin1(ace);
    if (host.endsWith(u'.'))
        host.chop(1);
    if (QHostAddress address; address.setAddress(host))
        return address.toString();
    return host.toLower();
}

// What can be told of a URL's host without asking a resolver: a literal address as above, and
// "localhost" and names under it (which resolve to this machine whatever DNS says); nothing for
// other names. Internationalised names are judged in their ASCII form. `own`: this machine's
// addresses, which count as local too.
inline std::optional<bool> isLocalNetworkHostWithoutLookup(const QString &name,
                                                           const QList<QHostAddress> &own = {})
{
    const QString host = canonicalHostName(name);
    if (host.isEmpty())
        return std::nullopt;
    if (QHostAddress address; address.setAddress(host))
        return isLocalNetworkAddress(address, own);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
        host == QLatin1String("localhost.localdomain"))
        return true;
    return std::nullopt;
}

} // namespace sw
