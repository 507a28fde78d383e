#include "platform/cloud/CouchConnection.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace sw {

CouchConnection::CouchConnection()
{
    m_thread.setObjectName(QStringLiteral("CouchConnection"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_network = new QNetworkAccessManager(m_context);
            m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        },
        Qt::BlockingQueuedConnection);
}

CouchConnection::~CouchConnection()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
                reply->disconnect();
                reply->abort();
            }
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void CouchConnection::send(QNetworkRequest request, QByteArray method,
                           std::optional<QByteArray> body, qint64 cap,
                           std::function<void(couch::Reply)> done)
{
    QMetaObject::invokeMethod(m_context, [this, request, method, body, cap, done] {
        QNetworkReply *reply =
            m_network->sendCustomRequest(request, method, body.value_or(QByteArray()));
        auto answer = std::make_shared<couch::Reply>();
        answer->sentBytes = body ? body->size() : 0;
        // Taken as it arrives; an answer over the cap is not read further.
        const auto collect = [reply, answer, cap] {
            if (answer->overCap || !reply->isOpen())
                return;
            if (answer->body.size() + reply->bytesAvailable() > cap) {
                answer->overCap = cap;
                answer->body = QByteArray();
                reply->abort();
                return;
            }
            answer->body += reply->readAll();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, m_context, collect);
        QObject::connect(
            reply, &QNetworkReply::finished, m_context, [reply, answer, collect, done] {
                reply->deleteLater();
                collect();
                answer->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                answer->networkError = reply->error();
                bool isNumber = false;
                const int retryAfter = reply->rawHeader("Retry-After").trimmed().toInt(&isNumber);
                if (isNumber && retryAfter >= 0)
                    answer->retryAfterSeconds = retryAfter;
                done(std::move(*answer));
            });
    });
}

} // namespace sw
