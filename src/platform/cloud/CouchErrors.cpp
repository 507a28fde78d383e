/*
 * Turns failed or unusable answers into the CloudError codes and short texts that the record store
 * passes on. One path judges a whole request from its Reply: first the size cap, then transport
 * and TLS failures where no HTTP status arrived, then the status itself. The other judges a single
 * document from the error word the server gave for it, or from its absence in the answer. The
 * functions keep no state, so the result depends on the arguments alone.
 */
#include "platform/cloud/CouchErrors.h"

#include "platform/ByteSizes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sw::couch {

namespace {

QJsonObject bodyObject(const Reply &reply)
{
    // A body that is not JSON, or is JSON but not an object, comes out as an empty object, so
    // later look-ups yield empty strings instead of failing.
    return QJsonDocument::fromJson(reply.body).object();
}

// CouchDB says "Database does not exist."; servers built on PouchDB say "no_db_file". A 404 in
// another form (an HTML page of a reverse proxy) says nothing about the database.
bool isMissingDatabase(const QJsonObject &body)
{
    const QString reason = body.value(QStringLiteral("reason")).toString();
    return body.value(QStringLiteral("error")).toString() == QLatin1String("not_found") &&
           (reason == QLatin1String("Database does not exist.") ||
            reason == QLatin1String("no_db_file") || reason == QLatin1String("missing"));
}

} // namespace

QString untrustedCertificate()
{
    return QStringLiteral("The server's certificate is not trusted");
}

QString handshakeBrokeOff()
{
    return QStringLiteral("The connection was closed during the secure handshake");
}

CloudError requestError(const Reply &reply)
{
    const int status = reply.status;
    // Adds the status to the text and carries over the server's requested wait: a 429 asking for
    // 30 seconds becomes "Too many requests (HTTP 429)" with retryAfter at 30 s. The errors built
    // directly below carry no wait.
    auto error = [&](CloudErrorCode code, const char *text) {
        CloudError error{code, QStringLiteral("%1 (HTTP %2)").arg(QLatin1String(text)).arg(status)};
        if (reply.retryAfterSeconds)
            error.retryAfter = std::chrono::seconds(*reply.retryAfterSeconds);
        return error;
    };
    // Comes before any look at the status, because an answer that was cut off may still have a
    // good one, such as 200.
    if (reply.overCap > 0)
        return {CloudErrorCode::NetworkFailure,
                QStringLiteral("The server's answer was larger than %1")
                    .arg(sizeForPeople(reply.overCap))};
    // A status of 0 means that no HTTP answer arrived. The certificate test must precede the next
    // one, which takes any remaining TLS problem for a broken handshake.
    if (status == 0 && isCertificateProblem(reply))
        return {CloudErrorCode::NetworkFailure,
                QStringLiteral("%1 (%2)").arg(untrustedCertificate(), reply.tlsProblem)};
    if (status == 0 && !reply.tlsProblem.isEmpty())
        return {CloudErrorCode::NetworkFailure, handshakeBrokeOff()};
    // Every case returns, so the switch on the status below sees only real HTTP answers.
    if (status == 0) {
        switch (reply.networkError) {
        // These point to the machine's own network or name look-up and get NetworkUnavailable; the
        // other failures without a status get NetworkFailure.
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
            return {CloudErrorCode::NetworkUnavailable,
                    QStringLiteral("The network is unavailable")};
        case QNetworkReply::SslHandshakeFailedError:
            return {CloudErrorCode::NetworkFailure, untrustedCertificate()};
        case QNetworkReply::RemoteHostClosedError:
            return {CloudErrorCode::NetworkFailure,
                    QStringLiteral("The server closed the connection")};
        case QNetworkReply::TimeoutError:
        // Qt reports an aborted request this way, so a request ended by a time limit reads as a
        // server that did not answer.
        case QNetworkReply::OperationCanceledError:
            return {CloudErrorCode::NetworkFailure, QStringLiteral("The server did not answer")};
        default:
            return {CloudErrorCode::NetworkFailure,
                    QStringLiteral("The server could not be reached")};
        }
    }
    switch (status) {
    case 401:
    case 403:
        return error(CloudErrorCode::NotAuthenticated, "Not signed in");
    case 404:
        // Only a 404 whose JSON names the database yields ZoneNotFound; any other falls through to
        // "Unexpected answer", so a proxy's error page cannot pass for a deleted zone.
        if (isMissingDatabase(bodyObject(reply)))
            return error(CloudErrorCode::ZoneNotFound, "Database not found");
        break;
    case 413:
        // The size named is that of the request sent, not of the answer.
        return {CloudErrorCode::LimitExceeded,
                QStringLiteral("The server refuses requests of %1 (HTTP 413)")
                    .arg(sizeForPeople(reply.sentBytes))};
    case 429:
        return error(CloudErrorCode::RequestRateLimited, "Too many requests");
    case 507:
        return error(CloudErrorCode::QuotaExceeded, "The server's storage is full");
    default:
        break;
    }
    if (status == 408)
        return error(CloudErrorCode::NetworkFailure, "The server timed out");
    // 507 has already returned as QuotaExceeded, so this takes the remaining server errors, such
    // as 502 or 503.
    if (status >= 500)
        return error(CloudErrorCode::ServiceUnavailable, "Service unavailable");
    // Any other answer to a whole request (a proxy's page, a redirect that is not followed)
    // says nothing about the records in it.
    return error(CloudErrorCode::ServiceUnavailable, "Unexpected answer");
}

CloudError unreadableAnswer(const Reply &reply)
{
    return {CloudErrorCode::ServiceUnavailable,
            QStringLiteral("The server's answer is not what CouchDB sends (HTTP %1)")
                .arg(reply.status)};
}

// Decides by the error word alone, compared exactly and with case; an unknown or empty word ends
// as ServerRejectedRequest. The word is cut to 64 characters there, which bounds the message
// whatever the server sends.
CloudError documentError(const QString &error, const QString &reason)
{
    Q_UNUSED(reason)
    if (error == QLatin1String("conflict"))
        return {CloudErrorCode::ServerRecordChanged,
                QStringLiteral("Document changed on the server (HTTP 409)")};
    if (error == QLatin1String("not_found"))
        return {CloudErrorCode::UnknownItem, QStringLiteral("Document not found (HTTP 404)")};
    if (error == QLatin1String("too_large") || error == QLatin1String("document_too_large") ||
        error == QLatin1String("request_entity_too_large") ||
        error == QLatin1String("attachment_too_large"))
        return {CloudErrorCode::LimitExceeded,
                QStringLiteral("The document is larger than the server allows (%1)").arg(error)};
    // "forbidden", "unauthorized" (a validation function's verdict), "bad_request", "invalid"
    // and whatever else the server says about this one document: it refuses it for good. The
    // server's reason is not repeated, since it may quote the document.
    return {CloudErrorCode::ServerRejectedRequest,
            QStringLiteral("The server refused the document (%1)").arg(error.left(64))};
}

// Uses a service error rather than a refusal, since silence about a document does not tell whether
// it was stored.
CloudError unanswered()
{
    return {CloudErrorCode::ServiceUnavailable,
            QStringLiteral("The server's answer left this document out")};
}

// `bytes` is the size of the request that was refused, not the size of the document the error is
// reported for.
CloudError tooLarge(qint64 bytes)
{
    return {CloudErrorCode::LimitExceeded,
            QStringLiteral("Larger than the server accepts in one request (it refused %1 with "
                           "HTTP 413)")
                .arg(sizeForPeople(bytes))};
}

} // namespace sw::couch
