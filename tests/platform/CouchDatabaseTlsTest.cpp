// The CouchDB client over TLS against a server on loopback with a certificate of its own: one
// trusted through the account's caCertificate gets through; a certificate that is not trusted,
// issued to another name or expired, is named as what it is (the status's text, and the cause
// in the log), never taken for a server that is down; a handshake the server breaks off names
// just that, never a certificate.
#include "TlsCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchAccountFile.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/cloud/CouchErrors.h"
#include "platform/qt/QtScheduler.h"

#include <QEventLoop>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

template <typename T, typename Call> T await(Call call)
{
    std::optional<T> answer;
    QEventLoop loop;
    call([&answer, &loop](T value) {
        answer = std::move(value);
        loop.quit();
    });
    if (!answer) {
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(T{});
}

// The account as its file gives it, trusting the named certificate of the test data.
CouchAccount accountFor(const QUrl &server, const QString &trusted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sync-account.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray json =
        R"({"server":")" + server.toString().toUtf8() + R"(","username":"alice","password":"pw")";
    if (!trusted.isEmpty())
        json += R"(,"caCertificate":")" STASHWELL_TEST_DATA "/tls/" + trusted.toUtf8() + R"(.crt")";
    file.write(json + "}");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const auto account = CouchAccountFile::load(path);
    EXPECT_TRUE(account);
    return account.value_or(CouchAccount{});
}

TEST(CouchDatabaseTlsTest, ACertificateProblemIsNamedAndAHandshakeClosedIsNotOne)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const struct
    {
        const char *name;
        // The server's certificate (empty: it closes during the handshake), and the one the
        // account trusts.
        QString served;
        QString trusted;
        // The cause the log names; empty: the exchange passes.
        QString cause;
    } rows[] = {
        {"trusted through caCertificate", "loopback", "loopback", {}},
        {"self-signed, not trusted", "loopback", {}, "not trusted"},
        {"another's certificate trusted", "loopback", "other-name", "not trusted"},
        {"issued to another name", "other-name", "other-name", "wrong name"},
        {"expired", "expired", "expired", "expired"},
        {"closed during the handshake", {}, "loopback", "closed during the handshake"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList lines;
        setLogSink([&lines](const QString &line) { lines.append(line); });
        TlsCouchServer server(row.served);
        ASSERT_TRUE(row.served.isEmpty() || server.hasCertificate());
        QtScheduler scheduler;
        CouchDatabase couch(accountFor(server.url(), row.trusted), scheduler);

        const CloudAccountStatus status =
            await<CloudAccountStatus>([&](auto done) { couch.accountStatus(done); });
        const ZoneIdentity zone = await<ZoneIdentity>(
            [&](auto done) { couch.zoneIdentity(QStringLiteral("Stashwell"), done); });
        if (row.cause.isEmpty()) {
            EXPECT_EQ(status, CloudAccountStatus::Available);
            EXPECT_FALSE(zone.error);
            EXPECT_EQ(zone.marker.value_or(QString()), "m-1");
            EXPECT_FALSE(couch.connectionProblem());
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        } else {
            EXPECT_EQ(status, CloudAccountStatus::CouldNotDetermine);
            ASSERT_TRUE(zone.error);
            EXPECT_EQ(zone.error->code, CloudErrorCode::NetworkFailure);
            if (row.served.isEmpty()) {
                // No certificate was seen: what is known is named, and the status reads as an
                // outage, not as a certificate to check.
                EXPECT_EQ(zone.error->description,
                          "The connection was closed during the secure handshake");
                EXPECT_FALSE(couch.connectionProblem());
            } else {
                EXPECT_EQ(zone.error->description,
                          couch::untrustedCertificate() + " (" + row.cause + ")");
                EXPECT_EQ(couch.connectionProblem().value_or(QString()),
                          "The server's certificate is not trusted");
            }
            // Named once, though both requests met it.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(": " + row.cause)) << lines[0].toStdString();
            EXPECT_EQ(server.requests(), 0);
        }
        setLogSink(nullptr);
    }
}

} // namespace
} // namespace sw::test
