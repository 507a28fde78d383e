#include "platform/cloud/CouchConnection.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

namespace sw {

// Lives on the connection's thread, and everything in it is touched there only.
class CouchConnection::Worker : public QObject
{
public:
    struct InFlight
    {
        QNetworkReply *reply = nullptr;
        std::shared_ptr<bool> timedOut;
    };

    QNetworkAccessManager *network = nullptr;
    QHash<quint64, InFlight> inFlight;

    void abortAll()
    {
        for (const InFlight &request : std::as_const(inFlight)) {
            request.reply->disconnect();
            request.reply->abort();
        }
        inFlight.clear();
    }
};

CouchConnection::CouchConnection()
    : m_thread(new QThread)
    , m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("CouchConnection"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->network = new QNetworkAccessManager(worker);
            worker->network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        },
        Qt::BlockingQueuedConnection);
}

CouchConnection::~CouchConnection()
{
    *m_closed = true;
    QThread *thread = m_thread;
    Worker *worker = m_worker;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QMetaObject::invokeMethod(worker, [worker, thread] {
        worker->abortAll();
        // The network access waits here (up to 5 s) for its HTTP thread, not the caller.
        delete worker;
        thread->quit();
    });
}

quint64 CouchConnection::send(QNetworkRequest request, QByteArray method,
                              std::optional<QByteArray> body, qint64 cap,
                              std::function<void(couch::Reply)> done)
{
    const quint64 id = ++m_lastRequest;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, closed = m_closed, id, request, method, body, cap,
                                       done] {
        QNetworkReply *reply =
            worker->network->sendCustomRequest(request, method, body.value_or(QByteArray()));
        auto timedOut = std::make_shared<bool>(false);
        worker->inFlight.insert(id, {reply, timedOut});
        auto answer = std::make_shared<couch::Reply>();
        answer->sentBytes = body ? body->size() : 0;
        // Taken as it arrives; an answer over the cap is not read further.
        const auto collect = [reply, answer, timedOut, cap] {
            if (answer->overCap || *timedOut || !reply->isOpen())
                return;
            if (answer->body.size() + reply->bytesAvailable() > cap) {
                answer->overCap = cap;
                answer->body = QByteArray();
                reply->abort();
                return;
            }
            answer->body += reply->readAll();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, worker, collect);
        QObject::connect(reply, &QNetworkReply::finished, worker,
                         [worker, closed, id, reply, answer, timedOut, collect, done] {
                             worker->inFlight.remove(id);
                             reply->deleteLater();
                             collect();
                             answer->status =
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             answer->networkError = reply->error();
                             if (*timedOut) {
                                 // What came before the deadline says nothing: it failed.
                                 answer->status = 0;
                                 answer->networkError = QNetworkReply::TimeoutError;
                                 answer->body = QByteArray();
                             }
                             bool isNumber = false;
                             const int retryAfter =
                                 reply->rawHeader("Retry-After").trimmed().toInt(&isNumber);
                             if (isNumber && retryAfter >= 0)
                                 answer->retryAfterSeconds = retryAfter;
                             if (!*closed)
                                 done(std::move(*answer));
                         });
    });
    return id;
}

void CouchConnection::timeOut(quint64 request)
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request] {
        const Worker::InFlight inFlight = worker->inFlight.value(request);
        if (!inFlight.reply)
            return;
        // Marked first: abort() finishes the reply at once.
        *inFlight.timedOut = true;
        inFlight.reply->abort();
    });
}

} // namespace sw
