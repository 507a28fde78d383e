/*
 * Checks server addresses and database prefixes, and builds the text that tells one sync target
 * from another.
 */
#include "platform/cloud/CouchAccount.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

namespace sw {

bool CouchAccount::isAllowedServer(const QUrl &server)
{
    // User info in the address is refused; the user name and password have fields of their own.
    if (!server.isValid() || server.host().isEmpty() || !server.userInfo().isEmpty())
        return false;
    if (server.scheme() == QLatin1String("https"))
        return true;
    if (server.scheme() != QLatin1String("http"))
        return false;
    if (server.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(server.host());
    return !address.isNull() && address.isLoopback();
}

QString CouchAccount::identity() const
{
    const QUrl where = server.adjusted(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash |
                                       QUrl::NormalizePathSegments);
    return QString::fromUtf8(QJsonDocument(QJsonArray{where.toString(), username, databasePrefix})
                                 .toJson(QJsonDocument::Compact));
}

bool CouchAccount::isValidPrefix(const QString &prefix)
{
    for (QChar c : prefix) {
        const bool allowed =
            (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed)
            return false;
    }
    // CouchDB database names must start with a lower-case letter: "a1-" passes and "1a" does not.
    // An empty prefix is fine, as the name then starts with the zone.
    return prefix.isEmpty() || (prefix[0] >= u'a' && prefix[0] <= u'z');
}

} // namespace sw
