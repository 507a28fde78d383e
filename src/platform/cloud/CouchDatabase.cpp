#include "platform/cloud/CouchDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <memory>

namespace sw {

namespace {

constexpr int RequestTimeoutMs = 60'000;
// Larger answers are refused: a page holds at most PageSize documents of at most ~14 MiB.
constexpr qint64 MaxResponseBytes = 512LL * 1024 * 1024;

const QString Attachments = QStringLiteral("_attachments");

// CouchDB says "Database does not exist."; servers built on PouchDB say "no_db_file".
bool isMissingDatabase(const QJsonObject &body)
{
    const QString reason = body.value(QStringLiteral("reason")).toString();
    return reason == QLatin1String("Database does not exist.") ||
           reason == QLatin1String("no_db_file");
}

QString tokenText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

} // namespace

CouchDatabase::CouchDatabase(CouchAccount account, QObject *parent)
    : RecordStore(parent)
    , m_account(std::move(account))
    , m_network(new QNetworkAccessManager(this))
{
    // Redirects are not followed: the credentials must never reach another address.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CouchDatabase::~CouchDatabase()
{
    // Answers never arrive after the store is gone.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

QString CouchDatabase::databaseName(const QString &zone) const
{
    return m_account.databaseName(zone);
}

QString CouchDatabase::documentPath(const QString &zone, const QString &name) const
{
    return databaseName(zone) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(name));
}

void CouchDatabase::send(const QByteArray &method, const QString &path,
                         const QList<std::pair<QString, QString>> &query, const QJsonObject *body,
                         int timeoutMs, Handler handler)
{
    QUrl url = m_account.server;
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto &[key, value] : query)
            urlQuery.addQueryItem(key, value);
        url.setQuery(urlQuery);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Accept", "application/json");
    const QByteArray credentials =
        (m_account.username + QLatin1Char(':') + m_account.password).toUtf8();
    request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    if (!m_account.trustedCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_account.trustedCertificates);
        request.setSslConfiguration(ssl);
    }
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply *reply = m_network->sendCustomRequest(request, method, payload);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > MaxResponseBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)] {
        reply->deleteLater();
        Response response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.networkError = reply->error();
        response.body = QJsonDocument::fromJson(reply->readAll()).object();
        bool isNumber = false;
        const int retryAfter = reply->rawHeader("Retry-After").trimmed().toInt(&isNumber);
        if (isNumber && retryAfter >= 0)
            response.retryAfterSeconds = retryAfter;
        handler(response);
    });
}

CloudError CouchDatabase::errorFor(const Response &response, bool documentLevel)
{
    const int status = response.status;
    auto error = [&](CloudErrorCode code, const char *text) {
        CloudError error{code, QStringLiteral("%1 (HTTP %2)").arg(QLatin1String(text)).arg(status)};
        if (response.retryAfterSeconds)
            error.retryAfter = std::chrono::seconds(*response.retryAfterSeconds);
        return error;
    };
    if (status == 0) {
        switch (response.networkError) {
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
            return {CloudErrorCode::NetworkUnavailable,
                    QStringLiteral("The network is unavailable")};
        case QNetworkReply::SslHandshakeFailedError:
            return {CloudErrorCode::NetworkFailure,
                    QStringLiteral("The server's certificate is not trusted")};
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
        if (!documentLevel || isMissingDatabase(response.body))
            return error(CloudErrorCode::ZoneNotFound, "Database not found");
        return error(CloudErrorCode::UnknownItem, "Document not found");
    case 409:
        return error(CloudErrorCode::ServerRecordChanged, "Document changed on the server");
    case 413:
    case 507:
        return error(CloudErrorCode::QuotaExceeded, "The server's storage is full");
    case 429:
        return error(CloudErrorCode::RequestRateLimited, "Too many requests");
    case 503:
        return error(CloudErrorCode::ServiceUnavailable, "Service unavailable");
    default:
        return error(CloudErrorCode::InternalError, "Request failed");
    }
}

QJsonObject CouchDatabase::documentFromRecord(const CloudRecord &record)
{
    QJsonObject document;
    document.insert(QStringLiteral("_id"), record.name);
    if (!record.changeTag.isEmpty())
        document.insert(QStringLiteral("_rev"), record.changeTag);
    document.insert(QStringLiteral("recordType"), record.type);
    document.insert(QStringLiteral("fields"), record.fields);
    document.insert(QStringLiteral("encrypted"), record.encrypted);
    if (!record.assets.isEmpty()) {
        QJsonObject attachments;
        for (auto it = record.assets.begin(); it != record.assets.end(); ++it) {
            attachments.insert(it.key(), QJsonObject{{QStringLiteral("content_type"),
                                                      QStringLiteral("application/octet-stream")},
                                                     {QStringLiteral("data"),
                                                      QString::fromLatin1(it.value().toBase64())}});
        }
        document.insert(Attachments, attachments);
    }
    return document;
}

CloudRecord CouchDatabase::recordFromDocument(const QJsonObject &document)
{
    CloudRecord record;
    record.name = document.value(QStringLiteral("_id")).toString();
    record.changeTag = document.value(QStringLiteral("_rev")).toString();
    record.type = document.value(QStringLiteral("recordType")).toString();
    record.fields = document.value(QStringLiteral("fields")).toObject();
    record.encrypted = document.value(QStringLiteral("encrypted")).toObject();
    const QJsonObject attachments = document.value(Attachments).toObject();
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        const QJsonValue data = it.value().toObject().value(QStringLiteral("data"));
        if (!data.isString())
            continue;
        auto bytes = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            record.assets.insert(it.key(), *bytes);
    }
    return record;
}

void CouchDatabase::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    send("GET", QStringLiteral("_session"), {}, nullptr, RequestTimeoutMs,
         [done = std::move(done)](const Response &response) {
             if (response.status == 0 || response.status >= 500) {
                 done(CloudAccountStatus::CouldNotDetermine);
                 return;
             }
             const QJsonValue name = response.body.value(QStringLiteral("userCtx"))
                                         .toObject()
                                         .value(QStringLiteral("name"));
             done(response.status == 200 && name.isString() ? CloudAccountStatus::Available
                                                            : CloudAccountStatus::NoAccount);
         });
}

void CouchDatabase::saveZone(const QString &zone,
                             std::function<void(std::optional<CloudError>)> done)
{
    send("PUT", databaseName(zone), {}, nullptr, RequestTimeoutMs,
         [done = std::move(done)](const Response &response) {
             // 412: the database exists already.
             if (response.status == 201 || response.status == 202 || response.status == 412)
                 done(std::nullopt);
             else
                 done(errorFor(response, false));
         });
}

void CouchDatabase::saveRecord(
    const QString &zone, const CloudRecord &record,
    std::function<void(std::optional<CloudRecord>, std::optional<FailedRecordSave>)> done)
{
    const QString path = documentPath(zone, record.name);
    auto put = [this, path, done](CloudRecord stored, QJsonObject attachments,
                                  const CloudRecord &sent) {
        QJsonObject document = documentFromRecord(stored);
        // Attachments the update does not set stay as the server's stubs.
        QJsonObject all = document.value(Attachments).toObject();
        for (auto it = attachments.begin(); it != attachments.end(); ++it) {
            if (!all.contains(it.key()))
                all.insert(it.key(), it.value());
        }
        if (!all.isEmpty())
            document.insert(Attachments, all);
        send("PUT", path, {}, &document, RequestTimeoutMs,
             [this, path, done, sent, stored](const Response &response) {
                 if (response.status == 201 || response.status == 202) {
                     CloudRecord saved = stored;
                     saved.changeTag = response.body.value(QStringLiteral("rev")).toString();
                     saved.assets = sent.assets;
                     done(saved, std::nullopt);
                     return;
                 }
                 const CloudError error = errorFor(response, true);
                 if (error.code != CloudErrorCode::ServerRecordChanged) {
                     done(std::nullopt, FailedRecordSave{sent.name, error, std::nullopt});
                     return;
                 }
                 send("GET", path, {}, nullptr, RequestTimeoutMs,
                      [done, sent, error](const Response &current) {
                          std::optional<CloudRecord> server;
                          if (current.status == 200)
                              server = recordFromDocument(current.body);
                          done(std::nullopt, FailedRecordSave{sent.name, error, server});
                      });
             });
    };
    if (record.changeTag.isEmpty()) {
        put(CloudRecord::withoutRemovals(record), {}, record);
        return;
    }
    // An update sends only what is set on it: read the current document, apply, save.
    send("GET", path, {}, nullptr, RequestTimeoutMs, [put, record, done](const Response &response) {
        if (response.status != 200) {
            done(std::nullopt,
                 FailedRecordSave{record.name, errorFor(response, true), std::nullopt});
            return;
        }
        const CloudRecord current = recordFromDocument(response.body);
        if (current.changeTag != record.changeTag) {
            done(std::nullopt, FailedRecordSave{record.name,
                                                {CloudErrorCode::ServerRecordChanged,
                                                 QStringLiteral("Document changed on the server")},
                                                current});
            return;
        }
        CloudRecord stored = CloudRecord::applyUpdate(current, record);
        stored.assets = record.assets;
        put(stored, response.body.value(Attachments).toObject(), record);
    });
}

void CouchDatabase::deleteRecord(const QString &zone, const QString &name,
                                 std::function<void(bool)> done)
{
    const QString path = documentPath(zone, name);
    send("GET", path, {}, nullptr, RequestTimeoutMs, [this, path, done](const Response &response) {
        if (response.status == 404) {
            done(errorFor(response, true).code == CloudErrorCode::UnknownItem);
            return;
        }
        if (response.status != 200) {
            done(false);
            return;
        }
        const QString rev = response.body.value(QStringLiteral("_rev")).toString();
        send("DELETE", path, {{QStringLiteral("rev"), rev}}, nullptr, RequestTimeoutMs,
             [done](const Response &deleted) {
                 done(deleted.status == 200 || deleted.status == 202);
             });
    });
}

void CouchDatabase::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                  const QStringList &deletes,
                                  std::function<void(RecordSaveOutcome)> done)
{
    struct Batch
    {
        RecordSaveOutcome outcome;
        qsizetype remaining = 0;
        std::function<void(RecordSaveOutcome)> done;
    };
    auto batch = std::make_shared<Batch>();
    batch->remaining = saves.size() + deletes.size();
    batch->done = std::move(done);
    auto finishOne = [batch] {
        if (--batch->remaining == 0)
            batch->done(batch->outcome);
    };
    if (batch->remaining == 0) {
        QMetaObject::invokeMethod(
            this, [batch] { batch->done(batch->outcome); }, Qt::QueuedConnection);
        return;
    }
    for (const CloudRecord &record : saves) {
        saveRecord(zone, record,
                   [batch, finishOne](std::optional<CloudRecord> saved,
                                      std::optional<FailedRecordSave> failure) {
                       if (saved)
                           batch->outcome.saved.append(*saved);
                       else if (failure)
                           batch->outcome.failed.append(*failure);
                       finishOne();
                   });
    }
    for (const QString &name : deletes) {
        deleteRecord(zone, name, [batch, finishOne, name](bool deleted) {
            if (deleted)
                batch->outcome.deleted.append(name);
            finishOne();
        });
    }
}

void CouchDatabase::fetchChanges(const QString &zone, const QString &token,
                                 std::function<void(FetchedRecordChanges)> done)
{
    QList<std::pair<QString, QString>> query{
        {QStringLiteral("include_docs"), QStringLiteral("true")},
        {QStringLiteral("attachments"), QStringLiteral("true")},
        {QStringLiteral("limit"), QString::number(PageSize)},
        {QStringLiteral("since"), token.isEmpty() ? QStringLiteral("0") : token}};
    send("GET", databaseName(zone) + QStringLiteral("/_changes"), query, nullptr, RequestTimeoutMs,
         [token, done = std::move(done)](const Response &response) {
             FetchedRecordChanges changes;
             changes.token = token;
             if (response.status != 200) {
                 changes.error = errorFor(response, false);
                 done(changes);
                 return;
             }
             const QJsonArray results = response.body.value(QStringLiteral("results")).toArray();
             for (const QJsonValue &entry : results) {
                 const QJsonObject result = entry.toObject();
                 const QString id = result.value(QStringLiteral("id")).toString();
                 if (id.isEmpty() || id.startsWith(QLatin1Char('_')))
                     continue;
                 if (result.value(QStringLiteral("deleted")).toBool()) {
                     changes.deletedNames.append(id);
                     continue;
                 }
                 changes.records.append(
                     recordFromDocument(result.value(QStringLiteral("doc")).toObject()));
             }
             changes.token = tokenText(response.body.value(QStringLiteral("last_seq")));
             if (changes.token.isEmpty())
                 changes.token = token;
             // Servers that do not count what is left ("pending") have more when the page is
             // full.
             const QJsonValue pending = response.body.value(QStringLiteral("pending"));
             changes.moreComing =
                 pending.isDouble() ? pending.toDouble() > 0 : results.size() >= PageSize;
             done(changes);
         });
}

void CouchDatabase::waitForChanges(const QString &zone, const QString &token,
                                   std::function<void(bool)> done)
{
    QList<std::pair<QString, QString>> query{
        {QStringLiteral("feed"), QStringLiteral("longpoll")},
        {QStringLiteral("timeout"), QString::number(LongPollMs)},
        {QStringLiteral("limit"), QStringLiteral("1")},
        {QStringLiteral("since"), token.isEmpty() ? QStringLiteral("0") : token}};
    send("GET", databaseName(zone) + QStringLiteral("/_changes"), query, nullptr,
         LongPollMs + 10'000, [done = std::move(done)](const Response &response) {
             done(response.status == 200 &&
                  !response.body.value(QStringLiteral("results")).toArray().isEmpty());
         });
}

} // namespace sw
