#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// Where and as whom to sync: a CouchDB server (or anything that speaks its HTTP API).
struct CouchAccount
{
    QUrl server;
    QString username;
    QString password;
    // Encrypts the values the server must not read; never sent anywhere.
    QString passphrase;
    // Put before "stashwell" in the database name; lower-case letters, digits and "_-".
    QString databasePrefix;
    // Certificates the user chose to trust (a self-signed server); none: the system's.
    QList<QSslCertificate> trustedCertificates;

    // The database that holds a zone: the prefix and the zone's name in lower case.
    QString databaseName(const QString &zone) const { return databasePrefix + zone.toLower(); }
    // The server, the user and the databases' prefix, in one text: what a saved sync state
    // belongs to. Secrets are not part of it.
    QString identity() const;

    // http is accepted only for loopback addresses; everything else must be https.
    static bool isAllowedServer(const QUrl &server);
    static bool isValidPrefix(const QString &prefix);
};

} // namespace sw
