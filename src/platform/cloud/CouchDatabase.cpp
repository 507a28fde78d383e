/*
 * Stores zones as CouchDB databases and records as documents, turning each store call into HTTP
 * requests and handing the outcome to a callback on the main thread. Every request goes through
 * send(), which passes it to the connection, reads the answer on a pool thread and finishes on the
 * main thread, where the members are touched without locks. Writing runs as a chain: look up
 * current documents, merge, encode, split into bulk requests, collect the rows, then fetch the
 * server's side of any conflicts. A shared Modify carries that chain's state from step to step.
 * Page size and request size adapt to what the server accepted or refused earlier, and those
 * limits last from one call to the next.
 */
#include "platform/cloud/CouchDatabase.h"

#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/cloud/CouchConnection.h"
#include "platform/cloud/CouchErrors.h"
#include "platform/cloud/OffMainThread.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QUrlQuery>
#include <QUuid>

#include <memory>
#include <utility>

namespace sw {

namespace {

// Given to the request as its transfer timeout. The overall deadline is a separate value,
// Request::deadlineMs, which send() enforces with a scheduled task.
constexpr int RequestTimeoutMs = 60'000;
// Answers that hold no documents: a session, a created database, a long poll's wake-up.
constexpr qint64 SmallReplyBytes = 64 * 1024;
// A bulk answer's row per document: its name, revision or error and reason.
constexpr qint64 BulkRowBytes = 4 * 1024;
// A bulk request holds documents up to this many bytes of JSON; a larger document goes alone.
constexpr qint64 MaxBulkBytes = 8 * 1024 * 1024;

// Used to read this member from a document. documentJson() writes the same name as raw bytes, so
// the two spellings have to stay equal.
const QString Attachments = QStringLiteral("_attachments");
// A local document: never replicated, never in the change feed.
const QString MarkerDocument = QStringLiteral("/_local/stashwell-zone");
const QString MarkerKey = QStringLiteral("marker");
// A machine's checkpoint, a local document too: "_local/stashwell-seen-" and its id.
const QString CheckpointPrefix = QStringLiteral("/_local/stashwell-seen-");
const QString CheckpointKey = QStringLiteral("value");
// Who wrote it: the place of the state that wrote it (a hash of the machine and its folder).
const QString CheckpointWriterKey = QStringLiteral("writer");

// The statuses under which a write counts as taken. 202 is among them, so a caller that cares
// whether a quorum confirmed the write has to check for it separately, as writeCheckpoint() does.
bool isSuccess(int status)
{
    return status == 200 || status == 201 || status == 202;
}

// A document's 404 in a database that exists ("missing", or "deleted" for a tombstone); a
// missing database says "Database does not exist." (or "no_db_file").
bool isMissingDocument(const couch::Reply &reply)
{
    // A body that is not a JSON object reads as an empty one here, so a 404 from something other
    // than CouchDB gives false and is treated as a request error instead of an absent document.
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    const QString reason = body.value(QStringLiteral("reason")).toString();
    return body.value(QStringLiteral("error")).toString() == QLatin1String("not_found") &&
           (reason == QLatin1String("missing") || reason == QLatin1String("deleted"));
}

// The bulk request's body: {"docs":[…]} around the documents' JSON.
qint64 bulkBytes(qint64 documentBytes, qsizetype documents)
{
    // The opening {"docs":[ takes 9 bytes and the closing ]} takes 2. One comma is counted per
    // document though the last has none, so the result is one byte high: documents of 100 and 50
    // bytes give 11 + 150 + 2 = 163 for a body of 162.
    return 11 + documentBytes + documents;
}

} // namespace

CouchDatabase::CouchDatabase(CouchAccount account, Scheduler &scheduler, QObject *parent)
    : RecordStore(parent)
    , m_account(std::move(account))
    , m_scheduler(scheduler)
    , m_connection(std::make_unique<CouchConnection>())
{
}

// Answers never arrive after the store is gone: the connection aborts what is on its way, and
// what is already read is dropped by the guard.
CouchDatabase::~CouchDatabase() = default;

QString CouchDatabase::databaseName(const QString &zone) const
{
    return m_account.databaseName(zone);
}

// Runs in three hops: the connection's thread collects the answer, a pool thread calls `read` on
// it, and the main thread calls `done` with the reply and what `read` made of it. `read` must
// therefore use nothing of the store, while `done` may. When the store is gone by the last hop,
// `done` is not called at all.
template <typename Read, typename Done>
void CouchDatabase::send(Request request, Read read, Done done)
{
    // Request paths have no leading slash, so the server's path is given a trailing one first. A
    // server at /couch and the path _session become /couch/_session; without the slash they would
    // run together as /couch_session.
    QUrl url = m_account.server;
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + request.path, QUrl::TolerantMode);
    if (!request.query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto &[key, value] : request.query)
            urlQuery.addQueryItem(key, value);
        url.setQuery(urlQuery);
    }
    QNetworkRequest http(url);
    http.setTransferTimeout(request.timeoutMs);
    http.setRawHeader("Accept", "application/json");
    // The credentials go along with each request as Basic authentication, so no login step has to
    // come first and no session can expire between two requests.
    const QByteArray credentials =
        (m_account.username + QLatin1Char(':') + m_account.password).toUtf8();
    http.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    // The account's certificates are added to the system's defaults, not put in their place, so a
    // server with an ordinary certificate still connects.
    if (!m_account.trustedCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_account.trustedCertificates);
        http.setSslConfiguration(ssl);
    }
    // Has to be decided before the body is moved into the connection below.
    if (request.json)
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    // Checked on the main thread only; shared so the other threads never copy the pointer.
    auto guard = std::make_shared<QPointer<CouchDatabase>>(this);
    // Set once sent; read and cancelled on the main thread only.
    auto deadline = std::make_shared<TaskHandle>();
    // The answer can be back before the deadline task is even stored below. That does no harm when
    // this is called on the main thread: the last hop is queued there, so it runs after this
    // function has returned and finds the handle set.
    const quint64 sent = m_connection->send(
        std::move(http), request.method, std::move(request.json), request.replyCap,
        [guard, deadline, read = std::move(read), done = std::move(done)](couch::Reply reply) {
            // Parsing goes to the pool so that a large answer does not keep the connection's
            // thread from serving its other requests.
            QThreadPool::globalInstance()->start([guard, deadline, read, done, reply]() mutable {
                // Held by pointer so the queued call carries a reference to the parsed value
                // instead of a copy, and `done` can take it by move.
                auto result = std::make_shared<decltype(read(reply))>(read(reply));
                // A large body is released here, off the main thread, once it has been read.
                // `done` sees an empty body for anything over 65,536 bytes, so whatever it needs
                // from the answer has to come out of `read`; fetchPage() takes the page's byte
                // count there for this reason. Small bodies stay, since the error texts are read
                // from them later.
                if (reply.body.size() > SmallReplyBytes)
                    reply.body = QByteArray();
                // Queued on the application object and not on the store, which may be destroyed
                // while the pool thread works. The guard is looked at after the hop, on the thread
                // where the store is destroyed, so the check cannot race with the destructor.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, deadline, done, reply, result]() mutable {
                        // Comes before the guard check, so the deadline is dropped even when
                        // nobody is left to hear the answer.
                        deadline->cancel();
                        if (!*guard)
                            return;
                        (*guard)->noteConnection(reply);
                        done(std::move(reply), std::move(*result));
                    },
                    Qt::QueuedConnection);
            });
        });
    *deadline = m_scheduler.after(std::chrono::milliseconds(request.deadlineMs), this,
                                  [this, sent] { m_connection->timeOut(sent); });
}

// Keeps two states: m_tlsProblem, the last problem logged, and m_connectionProblem, the one that
// stands for the user. An answer with status 0 and no TLS problem, such as a timeout, changes
// neither, so a brief outage does not wipe out a known certificate problem.
void CouchDatabase::noteConnection(const couch::Reply &reply)
{
    if (!reply.tlsProblem.isEmpty()) {
        // Every request meets the same certificate: told once, not at every retry.
        if (reply.tlsProblem != std::exchange(m_tlsProblem, reply.tlsProblem))
            logLine(QStringLiteral("[Sync] No secure connection to %1: %2")
                        .arg(m_account.server.host(), reply.tlsProblem));
        // Only a refused certificate is the user's to fix; a handshake the server broke off
        // reads as the outage it most likely is.
        if (couch::isCertificateProblem(reply))
            m_connectionProblem = couch::untrustedCertificate();
        else
            m_connectionProblem.reset();
    } else if (reply.status != 0) {
        // Any HTTP status, an error included, proves that the handshake worked. Forgetting the
        // logged text also means the same problem is logged again if it returns after a good
        // connection.
        m_tlsProblem.clear();
        m_connectionProblem.reset();
    }
}

// Builds the whole document, because CouchDB replaces a document rather than patching it. An
// attachment not named in the new revision is dropped, so those in `keep` are sent back as the
// stubs the server gave. It works from its arguments alone and is called on a worker thread by
// encodeWrites().
QByteArray CouchDatabase::documentJson(const CloudRecord &record, const QJsonObject &keep)
{
    QJsonObject document;
    document.insert(QStringLiteral("_id"), record.name);
    // Without a revision the document is a creation, which CouchDB refuses as a conflict when a
    // document of that name exists.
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
        // The name is written as a one-element array so that the JSON writer does the escaping:
        // a"b becomes ["a\"b"], and cutting off the first and last byte leaves the quoted string.
        const QByteArray quoted = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
        return quoted.mid(1, quoted.size() - 2); // without the brackets
    };
    static constexpr char DataPrefix[] = R"(:{"content_type":"application/octet-stream","data":")";
    QList<QByteArray> kept;
    qsizetype size = json.size() + 32;
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it)
        size += it.key().size() * 6 + sizeof(DataPrefix) + (it.value().size() + 2) / 3 * 4 + 4;
    for (auto it = keep.begin(); it != keep.end(); ++it) {
        // An attachment set on the record replaces the server's one of the same name. Writing both
        // would put the same key into the object twice.
        if (record.assets.contains(it.key()))
            continue;
        kept.append(key(it.key()) + ':' +
                    QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
        size += kept.last().size() + 1;
    }
    if (record.assets.isEmpty() && kept.isEmpty())
        return json;
    json.reserve(size);
    // Takes off the document's closing brace so that another member can follow. The comma in front
    // of that member is valid because the object always holds at least _id. The two braces
    // appended at the end close the attachments and then the document.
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

// Fills in assets just for attachments that carry their data inline. The documents from
// lookUpDocuments() hold stubs, so records made from them have fields but no assets; a caller that
// needs the stubs takes them from the document itself.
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
        // Strict decoding: one invalid character rejects the attachment, which is then left out
        // while the rest of the record is still returned.
        auto bytes = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            record.assets.insert(it.key(), *bytes);
    }
    return record;
}

// Distinguishes a refusal from not knowing. 401, 403 or a readable session that is not signed in
// mean there is no account; no answer, another status or a body that does not read as a session
// mean the status could not be determined.
void CouchDatabase::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    send(
        {"GET",
         QStringLiteral("_session"),
         {},
         std::nullopt,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &reply) {
            if (reply.status == 401 || reply.status == 403)
                return CloudAccountStatus::NoAccount;
            // No answer, a busy server, or one that does not speak CouchDB.
            const auto signedIn = reply.status == 200 && !reply.overCap
                                      ? couch::readSession(reply.body)
                                      : std::nullopt;
            if (!signedIn)
                return CloudAccountStatus::CouldNotDetermine;
            return *signedIn ? CloudAccountStatus::Available : CloudAccountStatus::NoAccount;
        },
        [done = std::move(done)](const couch::Reply &, CloudAccountStatus status) {
            done(status);
        });
}

// Creates the database and then its marker. An existing database goes on to the marker step too,
// so one whose creation was interrupted between the two requests gets its marker on the next call.
void CouchDatabase::saveZone(const QString &zone,
                             std::function<void(std::optional<CloudError>)> done)
{
    send(
        {"PUT",
         databaseName(zone),
         {},
         std::nullopt,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &) { return true; },
        [this, zone, done = std::move(done)](const couch::Reply &reply, bool) {
            // 412: the database exists already.
            if (reply.status == 201 || reply.status == 202 || reply.status == 412)
                saveMarker(zone, done);
            else
                done(couch::requestError(reply));
        });
}

// The marker is a fresh random id, sent without a revision. If there is a marker already, the
// server answers with a conflict and keeps it, so repeating this call does not change a zone's
// identity.
void CouchDatabase::saveMarker(const QString &zone,
                               std::function<void(std::optional<CloudError>)> done)
{
    const QByteArray marker =
        QJsonDocument(QJsonObject{{MarkerKey, QUuid::createUuid().toString(QUuid::WithoutBraces)}})
            .toJson(QJsonDocument::Compact);
    send(
        {"PUT",
         databaseName(zone) + MarkerDocument,
         {},
         marker,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &) { return true; },
        [done = std::move(done)](const couch::Reply &reply, bool) {
            // 409: it has one already (another machine made the database at the same time).
            if (isSuccess(reply.status) || reply.status == 409)
                done(std::nullopt);
            else
                done(couch::requestError(reply));
        });
}

// Has three outcomes: a marker, an error, or neither, which means that the database exists without
// a marker. A missing database is reported as an error, since its 404 gives a different reason
// from that of a missing document.
void CouchDatabase::zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done)
{
    send(
        {"GET",
         databaseName(zone) + MarkerDocument,
         {},
         std::nullopt,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &reply) {
            const QJsonValue marker = QJsonDocument::fromJson(reply.body).object().value(MarkerKey);
            return marker.isString() ? std::optional(marker.toString()) : std::nullopt;
        },
        [done = std::move(done)](const couch::Reply &reply, std::optional<QString> marker) {
            ZoneIdentity identity;
            // The status alone is not enough here: a 200 whose body has no marker string becomes
            // an unreadable answer, not a zone without a marker.
            if (reply.status == 200 && !reply.overCap) {
                identity.marker = marker;
                if (!marker)
                    identity.error = couch::unreadableAnswer(reply);
            } else if (reply.status == 404 && isMissingDocument(reply)) {
                // The database is there without a marker.
            } else {
                identity.error = couch::requestError(reply);
            }
            if (identity.error) {
                done(identity);
                return;
            }
            done(identity);
        });
}

// A checkpoint that was never written gives an empty result without an error, so a first run is
// not taken for a failure. A missing database is still an error.
void CouchDatabase::readCheckpoint(const QString &zone, const QString &id,
                                   std::function<void(CheckpointRead)> done)
{
    send(
        {"GET",
         databaseName(zone) + CheckpointPrefix + id,
         {},
         std::nullopt,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &reply) { return QJsonDocument::fromJson(reply.body).object(); },
        [done = std::move(done)](const couch::Reply &reply, const QJsonObject &document) {
            CheckpointRead read;
            if (reply.status == 200 && !reply.overCap) {
                const QJsonValue value = document.value(CheckpointKey);
                const QJsonValue revision = document.value(QStringLiteral("_rev"));
                // The value and the revision are both required, since the revision has to be sent
                // back to replace the document. The writer is optional and reads as empty when
                // absent.
                if (value.isString() && revision.isString()) {
                    read.value = value.toString();
                    read.writer = document.value(CheckpointWriterKey).toString();
                    read.revision = revision.toString();
                } else {
                    read.error = couch::unreadableAnswer(reply);
                }
            } else if (reply.status != 404 || !isMissingDocument(reply)) {
                read.error = couch::requestError(reply);
            }
            done(read);
        });
}

// An empty `revision` creates the checkpoint; otherwise it should be the one from the last read or
// write. It is sent along so that the server can refuse the write if the document has moved on,
// instead of losing what another writer stored.
void CouchDatabase::writeCheckpoint(const QString &zone, const QString &id, const QString &revision,
                                    const QString &value, const QString &writer,
                                    std::function<void(CheckpointWrite)> done)
{
    QJsonObject document{{CheckpointKey, value}, {CheckpointWriterKey, writer}};
    // A local document is replaced with its revision.
    if (!revision.isEmpty())
        document.insert(QStringLiteral("_rev"), revision);
    send(
        {"PUT",
         databaseName(zone) + CheckpointPrefix + id,
         {},
         QJsonDocument(document).toJson(QJsonDocument::Compact),
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &reply) { return QJsonDocument::fromJson(reply.body).object(); },
        [done = std::move(done)](const couch::Reply &reply, const QJsonObject &answer) {
            // The new revision is handed back for the next write. A success without one is
            // reported as a failure, because the caller could not replace the document afterwards.
            const QJsonValue written = answer.value(QStringLiteral("rev"));
            if (isSuccess(reply.status) && written.isString()) {
                // 202: taken without a quorum of copies.
                done({std::nullopt, written.toString(), reply.status == 202});
                return;
            }
            // A conflict (409) too: only a read tells what the checkpoint holds now.
            done(CheckpointWrite::failed(isSuccess(reply.status) ? couch::unreadableAnswer(reply)
                                                                 : couch::requestError(reply)));
        });
}

// Replaces the marker if it still equals `previous`, and otherwise leaves it. When two machines
// read the same marker, the first write wins and the second gets a conflict, which counts as done:
// the marker has changed either way, and both then have to read it to learn its value.
void CouchDatabase::renewZoneMarker(const QString &zone, const QString &previous,
                                    std::function<void(std::optional<CloudError>)> done)
{
    // A local document is replaced with its revision: read it first.
    send(
        {"GET",
         databaseName(zone) + MarkerDocument,
         {},
         std::nullopt,
         RequestTimeoutMs,
         SmallReplyBytes,
         SmallRequestDeadlineMs},
        [](const couch::Reply &reply) { return QJsonDocument::fromJson(reply.body).object(); },
        [this, zone, previous, done = std::move(done)](const couch::Reply &reply,
                                                       const QJsonObject &document) {
            // A marker that does not exist is an error here, unlike in zoneIdentity(), as there is
            // nothing to renew.
            if (reply.status != 200 || reply.overCap) {
                done(couch::requestError(reply));
                return;
            }
            // Renewed already by another machine.
            if (document.value(MarkerKey).toString() != previous) {
                done(std::nullopt);
                return;
            }
            QJsonObject renewed{{MarkerKey, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
            // Ties the write to the very revision that was compared, so a renewal that lands
            // between the read and this write is refused by the server and not overwritten.
            if (document.value(QStringLiteral("_rev")).isString())
                renewed.insert(QStringLiteral("_rev"), document.value(QStringLiteral("_rev")));
            send(
                {"PUT",
                 databaseName(zone) + MarkerDocument,
                 {},
                 QJsonDocument(renewed).toJson(QJsonDocument::Compact),
                 RequestTimeoutMs,
                 SmallReplyBytes,
                 SmallRequestDeadlineMs},
                [](const couch::Reply &) { return true; },
                [done](const couch::Reply &reply, bool) {
                    // 409: another machine renewed it meanwhile.
                    if (isSuccess(reply.status) || reply.status == 409)
                        done(std::nullopt);
                    else
                        done(couch::requestError(reply));
                });
        });
}

// One modify request on its way: the documents to write, what the server answered so far, and
// the saves it refused with a conflict (their server records are read once all writes are in).
struct CouchDatabase::Modify
{
    // One document of the bulk request, either a save or a delete. A filled deleteName marks a
    // delete, and the code tells the two apart by that alone.
    struct Write
    {
        // The record as the server will hold it, and as the caller sent it; empty for deletes.
        CloudRecord stored;
        CloudRecord sent;
        QString deleteName;
        // The server's attachment stubs an update keeps.
        QJsonObject keep;
        // The encoded document. Deletes get theirs in prepareWrites(), saves in encodeWrites();
        // sendWrites() needs all of them, since it splits by size.
        QByteArray json;

        QString name() const { return deleteName.isEmpty() ? sent.name : deleteName; }
    };

    QString zone;
    RecordSaveOutcome outcome;
    std::function<void(RecordSaveOutcome)> done;
    // Chunks refer to this list by index range, so it must not be reordered or shortened once
    // sendWrites() has run.
    QList<Write> writes;
    // Bulk requests still without a final answer. A request that is split in two raises it by one,
    // and finishModify() runs when it reaches zero.
    int requestsLeft = 0;
    QStringList conflicted;
    // The error for each name in `conflicted`, held back until the server's record has been looked
    // up and both can be reported together.
    QHash<QString, CloudError> conflictErrors;

    void fail(const Write &write, const CloudError &error)
    {
        if (write.deleteName.isEmpty())
            outcome.failed.append({write.sent.name, error, std::nullopt});
        else
            outcome.failedDeletes.append({write.deleteName, error, std::nullopt});
    }
};

// Fetches many documents in one request and splits the list when the answer is too large, again
// and again if need be. `done` is called once however often it splits. Callers take a name absent
// from the result as a document that does not exist.
void CouchDatabase::lookUpDocuments(
    const QString &zone, const QStringList &names,
    std::function<void(std::optional<CloudError>, couch::Documents)> done)
{
    QJsonArray keys;
    for (const QString &name : names)
        keys.append(name);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("keys"), keys}}).toJson(QJsonDocument::Compact);
    // Stubs only: the documents' fields, not their attachments.
    const qint64 cap = std::min(MaxPageBytes, names.size() * MaxDocumentBytes);
    send(
        {"POST",
         databaseName(zone) + QStringLiteral("/_all_docs"),
         {{QStringLiteral("include_docs"), QStringLiteral("true")}},
         body,
         RequestTimeoutMs,
         cap},
        [](const couch::Reply &reply) {
            return reply.status == 200 && !reply.overCap ? couch::readDocuments(reply.body)
                                                         : std::nullopt;
        },
        [this, zone, names, done = std::move(done)](const couch::Reply &reply,
                                                    std::optional<couch::Documents> found) {
            // Too many large documents for one answer: half as many at a time.
            if (reply.overCap && names.size() > 1) {
                // Five names become two and three. The recursion ends at a single name, which is
                // reported as an error if it is still over the cap.
                const qsizetype half = names.size() / 2;
                auto found = std::make_shared<couch::Documents>();
                auto left = std::make_shared<int>(2);
                auto failure = std::make_shared<std::optional<CloudError>>();
                // Joins the two halves. Both report on the main thread, so a plain counter is
                // enough, and they may finish in either order. If one half fails the whole lookup
                // fails and the documents found are withheld, because a partial result would make
                // the rest look deleted.
                const auto part = [found, left, failure, done](std::optional<CloudError> error,
                                                               couch::Documents documents) {
                    if (error)
                        *failure = error;
                    found->insert(documents);
                    if (--*left == 0)
                        done(*failure, *failure ? couch::Documents{} : *found);
                };
                lookUpDocuments(zone, names.mid(0, half), part);
                lookUpDocuments(zone, names.mid(half), part);
                return;
            }
            if (reply.status != 200 || reply.overCap)
                done(couch::requestError(reply), {});
            else if (!found)
                done(couch::unreadableAnswer(reply), {});
            else
                done(std::nullopt, std::move(*found));
        });
}

// Starts the chain prepareWrites(), encodeWrites(), sendWrites(), sendChunk(), sendPayload(),
// finishModify(). `done` gets one outcome for the whole call, in which records can succeed and
// fail independently of each other.
void CouchDatabase::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                  const QStringList &deletes,
                                  std::function<void(RecordSaveOutcome)> done)
{
    auto modify = std::make_shared<Modify>();
    modify->zone = zone;
    modify->done = std::move(done);
    if (saves.isEmpty() && deletes.isEmpty()) {
        // Queued, so that the callback does not run inside the call and the caller meets the same
        // order as with a real request.
        QMetaObject::invokeMethod(
            this, [modify] { modify->done(modify->outcome); }, Qt::QueuedConnection);
        return;
    }
    // Updates send only what is set on them, so they need the current documents; deletions
    // need the current revisions. One lookup serves both.
    QStringList lookups;
    // A record without a change tag is new and needs no lookup; a call with nothing but such
    // records skips that request altogether.
    for (const CloudRecord &record : saves) {
        if (!record.changeTag.isEmpty())
            lookups.append(record.name);
    }
    lookups += deletes;
    if (lookups.isEmpty()) {
        prepareWrites(modify, saves, deletes, std::nullopt, {});
        return;
    }
    lookUpDocuments(zone, lookups,
                    [this, modify, saves, deletes](std::optional<CloudError> failure,
                                                   const couch::Documents &current) {
                        prepareWrites(modify, saves, deletes, failure, current);
                    });
}

// Sorts out what can be decided without writing. Records that fail here, and deletes already done,
// go straight into the outcome; the rest become writes. A failed lookup fails the updates and
// deletes but lets new records through, as they do not depend on it.
void CouchDatabase::prepareWrites(const std::shared_ptr<Modify> &modify,
                                  const QList<CloudRecord> &saves, const QStringList &deletes,
                                  const std::optional<CloudError> &lookupFailure,
                                  const couch::Documents &current)
{
    for (const CloudRecord &record : saves) {
        Modify::Write write;
        write.sent = record;
        if (record.changeTag.isEmpty()) {
            write.stored = CloudRecord::withoutRemovals(record);
        } else {
            if (lookupFailure) {
                modify->outcome.failed.append({record.name, *lookupFailure, std::nullopt});
                continue;
            }
            const auto found = current.constFind(record.name);
            if (found == current.constEnd()) {
                modify->outcome.failed.append(
                    {record.name, couch::documentError(QStringLiteral("not_found"), {}),
                     std::nullopt});
                continue;
            }
            const CloudRecord server = recordFromDocument(*found);
            // The caller edited an older revision, so the write would be refused anyway. Reporting
            // the conflict now, along with the server's record, saves the write and the second
            // lookup in finishModify().
            if (server.changeTag != record.changeTag) {
                modify->outcome.failed.append(
                    {record.name, couch::documentError(QStringLiteral("conflict"), {}), server});
                continue;
            }
            // The update is laid over the server's record, because the document sent replaces the
            // old one entirely and would otherwise lose the fields the update does not mention.
            write.stored = CloudRecord::applyUpdate(server, record);
            write.stored.assets = record.assets;
            // Attachments the update does not set stay as the server's stubs.
            write.keep = found->value(Attachments).toObject();
        }
        modify->writes.append(std::move(write));
    }
    // Deletes carry no revision from the caller, so the current one is used and the document is
    // deleted whatever was last changed in it. A change made between the lookup and the write
    // still leads to a conflict, which ends up among the failed deletes.
    for (const QString &name : deletes) {
        if (lookupFailure) {
            modify->outcome.failedDeletes.append({name, *lookupFailure, std::nullopt});
            continue;
        }
        const auto found = current.constFind(name);
        // Already gone counts as deleted.
        if (found == current.constEnd()) {
            modify->outcome.deleted.append(name);
            continue;
        }
        Modify::Write write;
        write.deleteName = name;
        // CouchDB deletes in bulk by writing a new revision marked _deleted, which is why deletes
        // can share requests with saves.
        write.json = QJsonDocument(
                         QJsonObject{{QStringLiteral("_id"), name},
                                     {QStringLiteral("_rev"), found->value(QStringLiteral("_rev"))},
                                     {QStringLiteral("_deleted"), true}})
                         .toJson(QJsonDocument::Compact);
        modify->writes.append(std::move(write));
    }
    encodeWrites(modify);
}

// The worker fills in a copy of the list, which then replaces the original on the main thread.
// Nothing can be split or sent before that, as the sizes are not known until the documents are
// encoded.
void CouchDatabase::encodeWrites(const std::shared_ptr<Modify> &modify)
{
    // Megabytes of images become base64 on a worker: fresh memory is slow to touch here.
    runOffMainThread(
        this,
        [writes = modify->writes]() mutable {
            for (Modify::Write &write : writes) {
                if (write.deleteName.isEmpty())
                    write.json = documentJson(write.stored, write.keep);
            }
            return writes;
        },
        [this, modify](QList<Modify::Write> writes) {
            modify->writes = std::move(writes);
            sendWrites(modify);
        });
}

void CouchDatabase::sendWrites(const std::shared_ptr<Modify> &modify)
{
    // Consecutive runs of documents, each under the request size and the server's limit
    // when one is known; a document larger than that goes alone.
    const qint64 limit = m_bodyLimit > 0 ? std::min(m_bodyLimit, MaxBulkBytes) : MaxBulkBytes;
    QList<std::pair<qsizetype, qsizetype>> chunks;
    qsizetype begin = 0;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < modify->writes.size(); ++i) {
        const qint64 size = modify->writes[i].json.size();
        // Closes the chunk before document i when adding it would pass the limit. With a limit of
        // 100 and documents of 40, 40 and 30 bytes, two come to 11 + 80 + 2 = 93 and fit, three
        // come to 11 + 110 + 3 = 124, so the chunks are {0, 2} and {2, 3}. The test i > begin
        // keeps a chunk from being empty when a single document is over the limit.
        if (i > begin && bulkBytes(bytes + size, i - begin + 1) > limit) {
            chunks.append({begin, i});
            begin = i;
            bytes = 0;
        }
        bytes += size;
    }
    if (begin < modify->writes.size())
        chunks.append({begin, modify->writes.size()});
    // Everything was settled in prepareWrites(), so no answer will come to trigger the end, and it
    // has to be queued here.
    if (chunks.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, modify] { finishModify(modify); }, Qt::QueuedConnection);
        return;
    }
    // Set to the full number before the first chunk goes out, so that an early answer cannot bring
    // it to zero while others are still to be sent.
    modify->requestsLeft = int(chunks.size());
    for (const auto &[first, last] : chunks)
        sendChunk(modify, first, last);
}

// Joins the documents from `first` up to but not including `last` into one body on a worker. The
// list it captures shares the encoded bytes with the writes, so collecting them here copies no
// image data.
void CouchDatabase::sendChunk(const std::shared_ptr<Modify> &modify, qsizetype first,
                              qsizetype last)
{
    QByteArrayList documents;
    for (qsizetype i = first; i < last; ++i)
        documents.append(modify->writes[i].json);
    runOffMainThread(
        this,
        [documents] {
            qint64 size = 0;
            for (const QByteArray &document : documents)
                size += document.size();
            QByteArray payload;
            payload.reserve(bulkBytes(size, documents.size()));
            payload += "{\"docs\":[";
            for (const QByteArray &document : documents) {
                // The opening is 9 bytes long, so a longer payload already holds a document and
                // needs a comma.
                if (payload.size() > 9)
                    payload += ',';
                payload += document;
            }
            payload += "]}";
            return payload;
        },
        [this, modify, first, last](QByteArray payload) {
            sendPayload(modify, first, last, std::move(payload));
        });
}

// Sends one chunk and learns from the answer how much the server takes. A 413 lowers m_bodyLimit
// to one byte under the refused size, which later calls heed when splitting; a larger body that is
// accepted afterwards clears the limit again.
void CouchDatabase::sendPayload(const std::shared_ptr<Modify> &modify, qsizetype first,
                                qsizetype last, QByteArray payload)
{
    // Taken before the payload is moved into the request, where its size could no longer be read.
    const qint64 sent = payload.size();
    // The allowance grows with the documents, as each gets a row in the answer: three documents
    // allow 65,536 + 3 * 4,096 = 77,824 bytes.
    const qint64 cap = SmallReplyBytes + (last - first) * BulkRowBytes;
    send(
        {"POST",
         databaseName(modify->zone) + QStringLiteral("/_bulk_docs"),
         {},
         std::move(payload),
         RequestTimeoutMs,
         cap},
        [](const couch::Reply &reply) {
            return isSuccess(reply.status) && !reply.overCap ? couch::readBulkRows(reply.body)
                                                             : std::nullopt;
        },
        [this, modify, first, last, sent](const couch::Reply &reply,
                                          std::optional<QHash<QString, couch::BulkRow>> rows) {
            if (reply.status == 413) {
                // The server takes less than this: remember it, and send the halves.
                m_bodyLimit = m_bodyLimit > 0 ? std::min(m_bodyLimit, sent - 1) : sent - 1;
                if (last - first > 1) {
                    const qsizetype middle = first + (last - first) / 2;
                    // One request turns into two, so the count goes up by one and chunkDone() is
                    // not called for the refused one. With 3 left, it becomes 4 and both halves
                    // count down from there.
                    ++modify->requestsLeft;
                    sendChunk(modify, first, middle);
                    sendChunk(modify, middle, last);
                    return;
                }
                // A single document cannot be split, so it alone fails, while the documents in the
                // other chunks are unaffected.
                modify->fail(modify->writes[first], couch::tooLarge(sent));
                chunkDone(modify);
                return;
            }
            // The server takes more than it once refused.
            if (rows && m_bodyLimit > 0 && sent > m_bodyLimit)
                m_bodyLimit = 0;
            bulkAnswered(modify, first, last, reply, rows);
            chunkDone(modify);
        });
}

// Gives each document of the chunk its own result. CouchDB can accept some documents of a bulk
// request and refuse others, so success of the request says nothing yet about a single one.
void CouchDatabase::bulkAnswered(const std::shared_ptr<Modify> &modify, qsizetype first,
                                 qsizetype last, const couch::Reply &reply,
                                 const std::optional<QHash<QString, couch::BulkRow>> &rows)
{
    // A failed request, or an answer that does not read, says nothing about its documents.
    std::optional<CloudError> requestFailure;
    if (!isSuccess(reply.status) || reply.overCap)
        requestFailure = couch::requestError(reply);
    else if (!rows)
        requestFailure = couch::unreadableAnswer(reply);
    for (qsizetype i = first; i < last; ++i) {
        Modify::Write &write = modify->writes[i];
        if (requestFailure) {
            modify->fail(write, *requestFailure);
            continue;
        }
        // Matched by name and not by position, so the order of the rows does not matter. A
        // document without a row is reported as failed, never assumed to be saved.
        const auto row = rows->constFind(write.name());
        if (row == rows->constEnd()) {
            modify->fail(write, couch::unanswered());
            continue;
        }
        if (row->ok) {
            if (!write.deleteName.isEmpty()) {
                modify->outcome.deleted.append(write.deleteName);
                continue;
            }
            // The caller gets the merged record with its new revision as change tag, ready for the
            // next update. The assets are those it sent; attachments kept as stubs are not listed.
            CloudRecord saved = write.stored;
            saved.changeTag = row->rev;
            saved.assets = write.sent.assets;
            modify->outcome.saved.append(std::move(saved));
            continue;
        }
        const CloudError error = couch::documentError(row->error, row->reason);
        // A refused save waits for the server's record, which the caller needs for merging. A
        // refused delete has nothing to merge and fails at once.
        if (error.code == CloudErrorCode::ServerRecordChanged && write.deleteName.isEmpty()) {
            modify->conflicted.append(write.sent.name);
            modify->conflictErrors.insert(write.sent.name, error);
        } else {
            modify->fail(write, error);
        }
    }
}

void CouchDatabase::chunkDone(const std::shared_ptr<Modify> &modify)
{
    if (--modify->requestsLeft == 0)
        finishModify(modify);
}

// Reached once all bulk requests are answered, so the conflicts of all chunks share one lookup.
// `done` is called on each path through here exactly once.
void CouchDatabase::finishModify(const std::shared_ptr<Modify> &modify)
{
    if (modify->conflicted.isEmpty()) {
        modify->done(modify->outcome);
        return;
    }
    // The engine merges with what the server holds now and sends again. Without that record
    // (the lookup failed) the conflict is left to the next send.
    lookUpDocuments(
        modify->zone, modify->conflicted,
        [modify](const std::optional<CloudError> &failure, const couch::Documents &current) {
            for (const QString &name : modify->conflicted) {
                if (failure) {
                    modify->outcome.failed.append({name, *failure, std::nullopt});
                    continue;
                }
                std::optional<CloudRecord> server;
                const auto found = current.constFind(name);
                if (found != current.constEnd())
                    server = recordFromDocument(*found);
                // The record stays empty when the document is no longer there, for instance
                // because it was deleted after the conflict. The conflict error is still reported.
                modify->outcome.failed.append({name, modify->conflictErrors.value(name), server});
            }
            modify->done(modify->outcome);
        });
}

// Starts with the page size the last calls arrived at, so a zone with large documents does not go
// through the same refusals for each page.
void CouchDatabase::fetchChanges(const QString &zone, const QString &token,
                                 std::function<void(FetchedRecordChanges)> done)
{
    fetchPage(zone, token, m_pageLimit, std::move(done));
}

// Fetches one page of changes after `token`. The page size is halved when an answer is over the
// cap and doubled after a page that was well under it.
void CouchDatabase::fetchPage(const QString &zone, const QString &token, int limit,
                              std::function<void(FetchedRecordChanges)> done)
{
    // With attachments asked for, the documents carry their data inline as base64, so one page can
    // be very large. Without a token the feed is read from the start.
    QList<std::pair<QString, QString>> query{
        {QStringLiteral("include_docs"), QStringLiteral("true")},
        {QStringLiteral("attachments"), QStringLiteral("true")},
        {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("since"), token.isEmpty() ? QStringLiteral("0") : token}};
    const qint64 cap = std::min(MaxPageBytes, limit * MaxDocumentBytes);
    send(
        {"GET", databaseName(zone) + QStringLiteral("/_changes"), query, std::nullopt,
         RequestTimeoutMs, cap},
        [limit](const couch::Reply &reply) {
            auto page = reply.status == 200 && !reply.overCap
                            ? couch::readChanges(reply.body, limit)
                            : std::nullopt;
            // Noted here because send() drops a large body before the callback runs.
            if (page)
                page->bytes = reply.body.size();
            return page;
        },
        [this, zone, token, limit, done = std::move(done)](const couch::Reply &reply,
                                                           std::optional<couch::ChangesPage> page) {
            FetchedRecordChanges changes;
            // The caller's token stays in place until a page has been read, so after an error the
            // next call asks for the same changes again and none are skipped.
            changes.token = token;
            // A limit of 10 goes down to 5, 2 and 1, each time with the same token. At 1 there is
            // nothing left to halve, and the oversized answer is returned as an error.
            if (reply.overCap && limit > 1) {
                // Large documents: fewer at a time, until one alone is too large.
                m_pageLimit = limit / 2;
                fetchPage(zone, token, m_pageLimit, done);
                return;
            }
            if (reply.status != 200 || reply.overCap) {
                changes.error = couch::requestError(reply);
                done(changes);
                return;
            }
            if (!page) {
                changes.error = couch::unreadableAnswer(reply);
                done(changes);
                return;
            }
            // Logged once for the life of the store, as a server that ignores the limit would do
            // so on each page.
            if (page->cutOff > 0 && !std::exchange(m_reportedIgnoredLimit, true))
                logLine(QStringLiteral("[Sync] The server sent %1 changes where %2 were asked "
                                       "for; the rest come with later pages")
                            .arg(page->cutOff + limit)
                            .arg(limit));
            if (page->unreadable > 0)
                logLine(QStringLiteral("[Sync] %1 changes skipped: no usable document")
                            .arg(page->unreadable));
            // Small pages again: back towards full ones.
            if (limit < PageSize && page->bytes < MaxPageBytes / 4)
                m_pageLimit = std::min(PageSize, limit * 2);
            // Records and the new token are handed over together: the token stands for the changes
            // in this page, so the caller should not keep it before it has taken them in. The page
            // size set above grows when under a quarter of MaxPageBytes was used, so doubling it
            // with similar documents stays near half.
            changes.records = std::move(page->records);
            changes.deletedNames = std::move(page->deletedNames);
            changes.token = page->token;
            changes.moreComing = page->moreComing;
            done(std::move(changes));
        });
}

// Asks the server to hold the request until something changes. The answer tells only whether to
// look: the change itself is not passed on, so the caller fetches it with fetchChanges(). An error
// gives false just as a quiet period does, so false is no proof that the server was reached.
void CouchDatabase::waitForChanges(const QString &zone, const QString &token,
                                   std::function<void(bool)> done)
{
    QList<std::pair<QString, QString>> query{
        {QStringLiteral("feed"), QStringLiteral("longpoll")},
        {QStringLiteral("timeout"), QString::number(LongPollMs)},
        {QStringLiteral("limit"), QStringLiteral("1")},
        {QStringLiteral("since"), token.isEmpty() ? QStringLiteral("0") : token}};
    // The long poll has its own time limits in place of the 60 seconds of other requests, because
    // silence is what a zone without changes is expected to give. Documents are not asked for, so
    // the small cap is enough.
    send(
        {"GET", databaseName(zone) + QStringLiteral("/_changes"), query, std::nullopt,
         LongPollDeadlineMs, SmallReplyBytes, LongPollDeadlineMs},
        [](const couch::Reply &reply) {
            return reply.status == 200 && !reply.overCap &&
                   couch::readWokenPoll(reply.body).value_or(false);
        },
        [done = std::move(done)](const couch::Reply &, bool changed) { done(changed); });
}

} // namespace sw
