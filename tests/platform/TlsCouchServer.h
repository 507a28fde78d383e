#pragma once

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

namespace sw::test {

// A CouchDB on 127.0.0.1 over TLS with a certificate of the test data ("loopback": issued to
// 127.0.0.1; "other-name": to another host; "expired"), answering the session, the marker and
// the database's information; or one that closes every connection during the handshake. Runs
// on the thread that made it.
class TlsCouchServer : public QTcpServer
{
public:
    // `certificate`: the name of a pair in tests/data/tls; empty: close during the handshake.
    explicit TlsCouchServer(const QString &certificate)
    {
        if (!certificate.isEmpty()) {
            const QString base = QStringLiteral(STASHWELL_TEST_DATA "/tls/") + certificate;
            m_certificate = QSslCertificate::fromPath(base + QStringLiteral(".crt")).value(0);
            QFile key(base + QStringLiteral(".key"));
            if (key.open(QIODevice::ReadOnly))
                m_key = QSslKey(key.readAll(), QSsl::Ec);
        }
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(serverPort())); }
    bool hasCertificate() const { return !m_certificate.isNull() && !m_key.isNull(); }
    int requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (m_certificate.isNull()) {
            // The client's hello arrives; the connection ends instead of an answer.
            connect(socket, &QIODevice::readyRead, socket, [socket] { socket->abort(); });
            return;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(m_key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(configuration);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, head] {
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            ++m_requests;
            const QByteArray target = head->split(' ').value(1);
            head->clear();
            QByteArray body = R"({"update_seq":"3-g1AAAA","db_name":"test-stashwell"})";
            if (target.contains("_session"))
                body = R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})";
            else if (target.contains("_local"))
                body = R"({"_id":"_local/stashwell-zone","_rev":"0-1","marker":"m-1"})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_requests = 0;
};

} // namespace sw::test
