#include "platform/cloud/CouchDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <memory>
#include <utility>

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

void CouchDatabase::send(const QByteArray &method, const QString &path,
                         const QList<std::pair<QString, QString>> &query, const QJsonObject *body,
                         int timeoutMs, Handler handler)
{
    QByteArray payload;
    if (body)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    sendBytes(method, path, query, body ? &payload : nullptr, timeoutMs, std::move(handler));
}

void CouchDatabase::sendBytes(const QByteArray &method, const QString &path,
                              const QList<std::pair<QString, QString>> &query,
                              const QByteArray *json, int timeoutMs, Handler handler)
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
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply =
        m_network->sendCustomRequest(request, method, json ? *json : QByteArray());
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > MaxResponseBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)] {
        reply->deleteLater();
        Response response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.networkError = reply->error();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        response.body = answer.object();
        response.array = answer.array();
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

QByteArray CouchDatabase::documentJson(const CloudRecord &record, const QJsonObject &keep)
{
    QJsonObject document;
    document.insert(QStringLiteral("_id"), record.name);
    if (!record.changeTag.isEmpty())
        document.insert(QStringLiteral("_rev"), record.changeTag);
    document.insert(QStringLiteral("recordType"), record.type);
    document.insert(QStringLiteral("fields"), record.fields);
    document.insert(QStringLiteral("encrypted"), record.encrypted);
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);

    // Attachments are spliced in as bytes: base64 needs no escaping, and passing megabytes
    // through QString and the JSON writer took tens of milliseconds per image. The buffer is
    // sized once, since every copy of a large image costs as much again.
    const auto key = [](const QString &name) {
        const QByteArray quoted = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
        return quoted.mid(1, quoted.size() - 2); // without the brackets
    };
    static constexpr char DataPrefix[] = R"(:{"content_type":"application/octet-stream","data":")";
    QList<QByteArray> kept;
    qsizetype size = json.size() + 32;
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it)
        size += it.key().size() * 6 + sizeof(DataPrefix) + (it.value().size() + 2) / 3 * 4 + 4;
    for (auto it = keep.begin(); it != keep.end(); ++it) {
        if (record.assets.contains(it.key()))
            continue;
        kept.append(key(it.key()) + ':' +
                    QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
        size += kept.last().size() + 1;
    }
    if (record.assets.isEmpty() && kept.isEmpty())
        return json;
    json.reserve(size);
    json.chop(1);
    json += R"(,"_attachments":{)";
    bool first = true;
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it) {
        if (!std::exchange(first, false))
            json += ',';
        json += key(it.key());
        json += DataPrefix;
        json += it.value().toBase64();
        json += R"("})";
    }
    for (const QByteArray &stub : std::as_const(kept)) {
        if (!std::exchange(first, false))
            json += ',';
        json += stub;
    }
    json += "}}";
    return json;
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

namespace {

// A bulk request holds documents up to this many bytes of JSON; a larger document goes alone.
constexpr qsizetype MaxBulkBytes = 8 * 1024 * 1024;

// The HTTP status a bulk answer's per-document error stands for.
int statusForBulkError(const QString &error)
{
    if (error == QLatin1String("conflict"))
        return 409;
    if (error == QLatin1String("forbidden"))
        return 403;
    if (error == QLatin1String("unauthorized"))
        return 401;
    if (error == QLatin1String("not_found"))
        return 404;
    if (error == QLatin1String("too_large") || error == QLatin1String("document_too_large") ||
        error == QLatin1String("request_entity_too_large"))
        return 413;
    return 500;
}

CloudError unknownItem()
{
    return {CloudErrorCode::UnknownItem, QStringLiteral("Document not found (HTTP 404)")};
}

} // namespace

// One modify request on its way: the documents to write, what the server answered so far, and
// the saves it refused with a conflict (their server records are read once all writes are in).
struct CouchDatabase::Modify
{
    struct Write
    {
        // The record as the server will hold it, and as the caller sent it; empty for deletes.
        CloudRecord stored;
        CloudRecord sent;
        QString deleteName;
        QByteArray json;
    };

    QString zone;
    RecordSaveOutcome outcome;
    std::function<void(RecordSaveOutcome)> done;
    QList<Write> writes;
    int requestsLeft = 0;
    QStringList conflicted;
    QHash<QString, CloudError> conflictErrors;
};

void CouchDatabase::lookUpDocuments(const QString &zone, const QStringList &names,
                                    std::function<void(const Response &, const Documents &)> done)
{
    QJsonArray keys;
    for (const QString &name : names)
        keys.append(name);
    const QJsonObject body{{QStringLiteral("keys"), keys}};
    send("POST", databaseName(zone) + QStringLiteral("/_all_docs"),
         {{QStringLiteral("include_docs"), QStringLiteral("true")}}, &body, RequestTimeoutMs,
         [done = std::move(done)](const Response &response) {
             Documents found;
             if (response.status == 200) {
                 const QJsonArray rows = response.body.value(QStringLiteral("rows")).toArray();
                 for (const QJsonValue &row : rows) {
                     // Missing and deleted documents come as errors or without a document.
                     const QJsonObject doc = row.toObject().value(QStringLiteral("doc")).toObject();
                     const QString id = doc.value(QStringLiteral("_id")).toString();
                     if (!id.isEmpty() && !doc.value(QStringLiteral("_deleted")).toBool())
                         found.insert(id, doc);
                 }
             }
             done(response, found);
         });
}

void CouchDatabase::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                  const QStringList &deletes,
                                  std::function<void(RecordSaveOutcome)> done)
{
    auto modify = std::make_shared<Modify>();
    modify->zone = zone;
    modify->done = std::move(done);
    if (saves.isEmpty() && deletes.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [modify] { modify->done(modify->outcome); }, Qt::QueuedConnection);
        return;
    }
    // Updates send only what is set on them, so they need the current documents; deletions
    // need the current revisions. One lookup serves both.
    QStringList lookups;
    for (const CloudRecord &record : saves) {
        if (!record.changeTag.isEmpty())
            lookups.append(record.name);
    }
    lookups += deletes;
    if (lookups.isEmpty()) {
        prepareWrites(modify, saves, deletes, std::nullopt, {});
        return;
    }
    lookUpDocuments(
        zone, lookups,
        [this, modify, saves, deletes](const Response &response, const Documents &current) {
            std::optional<CloudError> failure;
            if (response.status != 200)
                failure = errorFor(response, false);
            prepareWrites(modify, saves, deletes, failure, current);
        });
}

void CouchDatabase::prepareWrites(const std::shared_ptr<Modify> &modify,
                                  const QList<CloudRecord> &saves, const QStringList &deletes,
                                  const std::optional<CloudError> &lookupFailure,
                                  const Documents &current)
{
    for (const CloudRecord &record : saves) {
        Modify::Write write;
        write.sent = record;
        if (record.changeTag.isEmpty()) {
            write.stored = CloudRecord::withoutRemovals(record);
            write.json = documentJson(write.stored);
        } else {
            if (lookupFailure) {
                modify->outcome.failed.append({record.name, *lookupFailure, std::nullopt});
                continue;
            }
            const auto found = current.constFind(record.name);
            if (found == current.constEnd()) {
                modify->outcome.failed.append({record.name, unknownItem(), std::nullopt});
                continue;
            }
            const CloudRecord server = recordFromDocument(*found);
            if (server.changeTag != record.changeTag) {
                modify->outcome.failed.append({record.name,
                                               {CloudErrorCode::ServerRecordChanged,
                                                QStringLiteral("Document changed on the server")},
                                               server});
                continue;
            }
            write.stored = CloudRecord::applyUpdate(server, record);
            write.stored.assets = record.assets;
            // Attachments the update does not set stay as the server's stubs.
            write.json = documentJson(write.stored, found->value(Attachments).toObject());
        }
        modify->writes.append(std::move(write));
    }
    if (!lookupFailure) {
        for (const QString &name : deletes) {
            const auto found = current.constFind(name);
            // Already gone counts as deleted.
            if (found == current.constEnd()) {
                modify->outcome.deleted.append(name);
                continue;
            }
            Modify::Write write;
            write.deleteName = name;
            write.json = QJsonDocument(QJsonObject{{QStringLiteral("_id"), name},
                                                   {QStringLiteral("_rev"),
                                                    found->value(QStringLiteral("_rev"))},
                                                   {QStringLiteral("_deleted"), true}})
                             .toJson(QJsonDocument::Compact);
            modify->writes.append(std::move(write));
        }
    }
    sendWrites(modify);
}

void CouchDatabase::sendWrites(const std::shared_ptr<Modify> &modify)
{
    // Consecutive runs of documents, each under the request size.
    QList<std::pair<qsizetype, qsizetype>> chunks;
    qsizetype begin = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < modify->writes.size(); ++i) {
        const qsizetype size = modify->writes[i].json.size() + 1;
        if (i > begin && bytes + size > MaxBulkBytes) {
            chunks.append({begin, i});
            begin = i;
            bytes = 0;
        }
        bytes += size;
    }
    if (begin < modify->writes.size())
        chunks.append({begin, modify->writes.size()});
    if (chunks.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, modify] { finishModify(modify); }, Qt::QueuedConnection);
        return;
    }
    modify->requestsLeft = int(chunks.size());
    for (const auto &[first, last] : chunks) {
        qsizetype size = 16;
        for (qsizetype i = first; i < last; ++i)
            size += modify->writes[i].json.size() + 1;
        QByteArray payload;
        payload.reserve(size);
        payload += "{\"docs\":[";
        for (qsizetype i = first; i < last; ++i) {
            if (i > first)
                payload += ',';
            payload += modify->writes[i].json;
        }
        payload += "]}";
        sendBytes("POST", databaseName(modify->zone) + QStringLiteral("/_bulk_docs"), {}, &payload,
                  RequestTimeoutMs, [this, modify, first, last](const Response &response) {
                      bulkAnswered(modify, first, last, response);
                      if (--modify->requestsLeft == 0)
                          finishModify(modify);
                  });
    }
}

void CouchDatabase::bulkAnswered(const std::shared_ptr<Modify> &modify, qsizetype first,
                                 qsizetype last, const Response &response)
{
    const bool answered = response.status == 201 || response.status == 202;
    const CloudError requestError = answered ? CloudError{} : errorFor(response, false);
    for (qsizetype i = first; i < last; ++i) {
        Modify::Write &write = modify->writes[i];
        const QJsonObject row = answered ? response.array.at(i - first).toObject() : QJsonObject{};
        const bool ok = answered && row.value(QStringLiteral("ok")).toBool();
        if (!write.deleteName.isEmpty()) {
            if (ok)
                modify->outcome.deleted.append(write.deleteName);
            continue;
        }
        if (ok) {
            CloudRecord saved = write.stored;
            saved.changeTag = row.value(QStringLiteral("rev")).toString();
            saved.assets = write.sent.assets;
            modify->outcome.saved.append(std::move(saved));
            continue;
        }
        CloudError error = requestError;
        if (answered) {
            Response rowResponse;
            rowResponse.status =
                row.contains(QStringLiteral("error"))
                    ? statusForBulkError(row.value(QStringLiteral("error")).toString())
                    : 500;
            rowResponse.body = row;
            error = errorFor(rowResponse, true);
        }
        if (error.code == CloudErrorCode::ServerRecordChanged) {
            modify->conflicted.append(write.sent.name);
            modify->conflictErrors.insert(write.sent.name, error);
        } else {
            modify->outcome.failed.append({write.sent.name, error, std::nullopt});
        }
    }
}

void CouchDatabase::finishModify(const std::shared_ptr<Modify> &modify)
{
    if (modify->conflicted.isEmpty()) {
        modify->done(modify->outcome);
        return;
    }
    // The engine merges with what the server holds now and sends again.
    lookUpDocuments(
        modify->zone, modify->conflicted, [modify](const Response &, const Documents &current) {
            for (const QString &name : modify->conflicted) {
                std::optional<CloudRecord> server;
                const auto found = current.constFind(name);
                if (found != current.constEnd())
                    server = recordFromDocument(*found);
                modify->outcome.failed.append({name, modify->conflictErrors.value(name), server});
            }
            modify->done(modify->outcome);
        });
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
