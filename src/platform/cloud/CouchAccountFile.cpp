/*
 * Loads the sync account from a JSON file, checking the file itself before its contents and the
 * contents before returning them. A missing file gives nothing silently, since having no account
 * is normal; each later failure goes through refuse(), which logs the reason and returns nothing.
 * An account is returned whole or not at all.
 */
#include "platform/cloud/CouchAccountFile.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace sw {

namespace {

constexpr qint64 MaxFileBytes = 1024 * 1024;

// The text lands in the log, so pass fixed wording and never a value from the file.
std::optional<CouchAccount> refuse(const QString &why)
{
    logLine(QStringLiteral("[Sync] Account file ignored: ") + why);
    return std::nullopt;
}

} // namespace

std::optional<CouchAccount> CouchAccountFile::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // isFile() follows links, so a link to a regular file needs the second test.
    if (!info.isFile() || info.isSymLink())
        return refuse(QStringLiteral("not a regular file"));
    // Any one of these bits is enough to refuse: mode 0640 fails, 0600 passes. Execute bits are
    // not looked at.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    if (info.permissions() & others)
        return refuse(QStringLiteral("others may read it (run chmod 600 on it)"));
    QFile file(path);
    // The size is tested first, so an oversized file is not opened; exactly 1 MiB is still
    // accepted.
    if (info.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read"));
    // Broken JSON, or a root that is not an object, becomes an empty object and is then refused
    // for its missing server. Missing or non-text values read as empty, which password and
    // passphrase are allowed to be.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    CouchAccount account;
    account.server = QUrl(root.value(QStringLiteral("server")).toString(), QUrl::StrictMode);
    account.username = root.value(QStringLiteral("username")).toString();
    account.password = root.value(QStringLiteral("password")).toString();
    account.passphrase = root.value(QStringLiteral("passphrase")).toString();
    account.databasePrefix = root.value(QStringLiteral("databasePrefix")).toString();
    if (!CouchAccount::isAllowedServer(account.server))
        return refuse(QStringLiteral("\"server\" must be an https address (http only on this "
                                     "machine's loopback)"));
    if (account.username.isEmpty())
        return refuse(QStringLiteral("\"username\" is missing"));
    if (!CouchAccount::isValidPrefix(account.databasePrefix))
        return refuse(QStringLiteral("\"databasePrefix\" may hold only a-z, 0-9, _ and -"));
    // Without this key the list stays empty, which means the system's certificates. A path that
    // yields no certificate is refused rather than ignored, so a mistyped path shows up in the
    // log.
    const QString certificate = root.value(QStringLiteral("caCertificate")).toString();
    if (!certificate.isEmpty()) {
        account.trustedCertificates = QSslCertificate::fromPath(certificate, QSsl::Pem);
        if (account.trustedCertificates.isEmpty())
            return refuse(QStringLiteral("\"caCertificate\" names no PEM certificate"));
    }
    return account;
}

} // namespace sw
