/*
 * Runs a small HTTP server on the event loop of the test. Bytes from each socket gather in a
 * buffer until read() can cut out a whole request, which is recorded and passed to handle(). That
 * method looks at the switches a test may have set, then at the authorization, then at the path.
 * Each change of a document, single or bulk, goes through write(), which checks the revision,
 * takes the next sequence number and wakes waiting long polls. There are no locks, so the server
 * must be used from the thread it lives in, and that thread has to keep its event loop running.
 */
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace sw::test {

// A tiny CouchDB on loopback that answers the few endpoints the store client uses, with real
// HTTP, JSON and revisions: sessions, databases, documents with attachments (inline or stubs),
// deletions as tombstones, the bulk endpoints (_all_docs by keys, _bulk_docs) and the _changes
// feed (normal and long poll).
class FakeCouchServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    // Compared with the whole Authorization header. Left empty, it lets requests pass that carry
    // no such header.
    QByteArray expectedAuthorization;
    // Filled before a request is answered, so those met with a reset, a forced status or a 401 are
    // here too.
    QList<Request> requests;
    // Answer every request with this status instead (0: behave).
    int forcedStatus = 0;
    // Extra header lines sent with the forced status ("Retry-After: 7\r\n").
    QByteArray forcedHeaders;
    // The body sent with the forced status, as is (empty: a JSON error).
    QByteArray forcedBody;
    // Close every connection with a reset once a request has arrived.
    bool resetConnections = false;
    // Bulk writes of these documents are answered with this error in their row.
    QHash<QString, QString> refusedDocuments;
    // Bulk answers leave out the rows of these documents.
    QStringList unansweredDocuments;

    FakeCouchServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &FakeCouchServer::accept);
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    bool hasDatabase(const QString &db) const { return m_dbs.contains(db); }
    QJsonObject document(const QString &db, const QString &id) const
    {
        return m_dbs.value(db).docs.value(id).doc;
    }

private:
    // The latest state of one document. A deleted one stays as a tombstone, because the feed still
    // has to report it and its generation goes on counting.
    struct Doc
    {
        QJsonObject doc;
        // Decoded bytes by name, held apart from doc so that each answer can choose between stubs
        // and inline data.
        QHash<QString, QByteArray> attachments;
        qint64 seq = 0;
        int generation = 0;
        bool deleted = false;
    };
    struct Db
    {
        QMap<QString, Doc> docs;
    };
    // A long poll that had nothing to report yet. The socket is a QPointer because the client may
    // hang up while it waits, and the socket then deletes itself.
    struct Poll
    {
        QPointer<QTcpSocket> socket;
        QString db;
        qint64 since;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // TCP keeps no borders between messages: one call may bring half a request or several. What is
    // incomplete stays in the buffer for the next readyRead, and the loop handles each request
    // that is already whole.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            const QList<QByteArray> first = lines[0].trimmed().split(' ');
            request.method = first.value(0);
            const QUrl target(QString::fromLatin1(first.value(1)));
            // Decoded in full, so an id sent with %2F arrives with a plain slash. handle() then
            // sees two parts and joins them again.
            request.path = target.path(QUrl::FullyDecoded);
            request.query = QUrlQuery(target.query());
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // Without the header this is 0, and the request is complete at the blank line.
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // The 4 is the length of the blank-line mark. With end at 100 and a length of 20 the
            // request is whole at 124 bytes, and later bytes belong to the next one. Nothing is
            // removed before that, so the head is simply parsed again when more arrives.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            requests.append(request);
            handle(socket, request);
        }
    }

    static void reply(QTcpSocket *socket, int status, const QJsonObject &body,
                      const QByteArray &headers = {})
    {
        replyDocument(socket, status, QJsonDocument(body), headers);
    }
    // Separate from reply() because _bulk_docs answers with a bare array, which a QJsonObject
    // cannot hold. Extra headers must each end with a line break of their own, since they are put
    // straight in front of Content-Type.
    static void replyDocument(QTcpSocket *socket, int status, const QJsonDocument &body,
                              const QByteArray &headers = {})
    {
        const QByteArray payload = body.toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers +
                      "Content-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    }
    static QJsonObject error(const char *error, const char *reason)
    {
        return {{"error", error}, {"reason", reason}};
    }

    // Works on a copy, so the stored document stays without _attachments. The length counts raw
    // bytes even when the data is sent as Base64: three bytes give length 3 and four characters of
    // data.
    QJsonObject withAttachments(const Doc &doc, bool inlineData) const
    {
        QJsonObject out = doc.doc;
        if (doc.attachments.isEmpty())
            return out;
        QJsonObject attachments;
        for (auto it = doc.attachments.begin(); it != doc.attachments.end(); ++it) {
            QJsonObject entry{{"content_type", "application/octet-stream"},
                              {"length", it.value().size()}};
            if (inlineData)
                entry.insert("data", QString::fromLatin1(it.value().toBase64()));
            else
                entry.insert("stub", true);
            attachments.insert(it.key(), entry);
        }
        out.insert("_attachments", attachments);
        return out;
    }

    // The order of the checks matters. The switches come before the authorization so that they act
    // on any request, and creating a database comes before the 404 for a missing one. A request
    // that no branch takes is handled as a PUT of a document.
    void handle(QTcpSocket *socket, const Request &request)
    {
        if (resetConnections) {
            socket->abort();
            return;
        }
        if (forcedStatus && !forcedBody.isEmpty()) {
            socket->write("HTTP/1.1 " + QByteArray::number(forcedStatus) + " X\r\n" +
                          forcedHeaders + "Content-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(forcedBody.size()) + "\r\n\r\n" + forcedBody);
            return;
        }
        if (forcedStatus) {
            reply(socket, forcedStatus, error("forced", "forced"), forcedHeaders);
            return;
        }
        if (request.headers.value("authorization") != expectedAuthorization) {
            reply(socket, 401, error("unauthorized", "Name or password is incorrect."));
            return;
        }
        // The leading slash is dropped, so /notes/a/b gives notes, a and b. There is at least one
        // part even for the bare root; the later ones are read with value(), which gives an empty
        // string when they are absent.
        const QStringList parts = request.path.mid(1).split('/');
        if (parts[0] == "_session") {
            reply(socket, 200, {{"ok", true}, {"userCtx", QJsonObject{{"name", "alice"}}}});
            return;
        }
        const QString db = parts[0];
        if (parts.size() == 1 && request.method == "PUT") {
            if (m_dbs.contains(db)) {
                reply(socket, 412, error("file_exists", "The database could not be created."));
                return;
            }
            m_dbs.insert(db, Db{});
            reply(socket, 201, {{"ok", true}});
            return;
        }
        if (!m_dbs.contains(db)) {
            reply(socket, 404, error("not_found", "Database does not exist."));
            return;
        }
        if (parts.value(1) == "_changes") {
            changes(socket, request, db);
            return;
        }
        if (parts.value(1) == "_all_docs" && request.method == "POST") {
            allDocs(socket, request, db);
            return;
        }
        if (parts.value(1) == "_bulk_docs" && request.method == "POST") {
            // Each document has its own row and the whole request still answers 201, so a client
            // must read the rows to learn of a conflict.
            QJsonArray rows;
            const QJsonArray docs =
                QJsonDocument::fromJson(request.body).object().value("docs").toArray();
            for (const QJsonValue &doc : docs) {
                const QJsonObject body = doc.toObject();
                const QString id = body.value("_id").toString();
                if (unansweredDocuments.contains(id))
                    continue;
                if (refusedDocuments.contains(id)) {
                    rows.append(QJsonObject{
                        {"id", id}, {"error", refusedDocuments.value(id)}, {"reason", "refused"}});
                    continue;
                }
                const auto [status, answer] = write(db, id, body);
                rows.append(status == 201 ? answer
                                          : QJsonObject{{"id", body.value("_id")},
                                                        {"error", answer.value("error")},
                                                        {"reason", answer.value("reason")}});
            }
            replyDocument(socket, 201, QJsonDocument(rows));
            return;
        }
        const QString id = parts.mid(1).join('/');
        Db &database = m_dbs[db];
        // operator[] would insert an empty document for an unknown id, hence the test with
        // contains().
        Doc *doc = database.docs.contains(id) ? &database.docs[id] : nullptr;
        if (request.method == "GET") {
            // A tombstone gets 404 like an unknown id, and only the reason tells the two apart.
            if (!doc || doc->deleted)
                reply(socket, 404, error("not_found", doc ? "deleted" : "missing"));
            else
                reply(socket, 200,
                      withAttachments(*doc, request.query.queryItemValue("attachments") == "true"));
            return;
        }
        if (request.method == "DELETE") {
            // A deletion is an update with _deleted set, so it passes the same revision check: a
            // live document without rev in the query gives 409.
            QJsonObject body{{"_id", id}, {"_deleted", true}};
            if (request.query.hasQueryItem("rev"))
                body.insert("_rev", request.query.queryItemValue("rev"));
            const auto [status, answer] = write(db, id, body);
            reply(socket, status == 201 ? 200 : status, answer);
            return;
        }
        const auto [status, answer] = write(db, id, QJsonDocument::fromJson(request.body).object());
        reply(socket, status, answer);
    }

    // A PUT of a document (or its deletion, with "_deleted"): the status and the answer.
    std::pair<int, QJsonObject> write(const QString &db, const QString &id, QJsonObject body)
    {
        Db &database = m_dbs[db];
        Doc *doc = database.docs.contains(id) ? &database.docs[id] : nullptr;
        const QString rev = body.value("_rev").toString();
        const bool live = doc && !doc->deleted;
        // A live document needs its current revision, and a new or deleted one must come without
        // any. With 2-r stored, both 1-r and no _rev give 409, as does 1-r for an id that was
        // never written.
        if ((live && rev != doc->doc.value("_rev").toString()) || (!live && !rev.isEmpty()))
            return {409, error("conflict", "Document update conflict.")};
        // Copied so that the generation and the old attachments carry over. A document made,
        // deleted and made again goes through 1-r, 2-r and 3-r.
        Doc updated = doc ? *doc : Doc{};
        updated.deleted = body.value("_deleted").toBool();
        // Built anew from what was sent: a stub keeps the stored bytes of that name, data replaces
        // them, and a name that is not sent is dropped.
        QHash<QString, QByteArray> attachments;
        const QJsonObject sent = body.value("_attachments").toObject();
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            if (entry.value("stub").toBool())
                attachments.insert(it.key(), updated.attachments.value(it.key()));
            else
                attachments.insert(
                    it.key(), QByteArray::fromBase64(entry.value("data").toString().toLatin1()));
        }
        updated.attachments = attachments;
        body.remove("_attachments");
        body.insert("_rev", QString::number(++updated.generation) + "-r");
        if (updated.deleted)
            body = {{"_id", id}, {"_rev", body.value("_rev")}, {"_deleted", true}};
        updated.doc = body;
        // One counter serves all databases, so the numbers in one feed rise but may have gaps.
        updated.seq = ++m_seq;
        database.docs.insert(id, updated);
        // Must follow the insert, because a woken poll reads the feed from m_dbs and has to find
        // this change there.
        wake(db);
        return {201, {{"ok", true}, {"id", id}, {"rev", body.value("_rev")}}};
    }

    void allDocs(QTcpSocket *socket, const Request &request, const QString &db)
    {
        const bool docs = request.query.queryItemValue("include_docs") == "true";
        const bool inlineData = request.query.queryItemValue("attachments") == "true";
        QJsonArray rows;
        const QJsonArray keys =
            QJsonDocument::fromJson(request.body).object().value("keys").toArray();
        for (const QJsonValue &key : keys) {
            const auto found = m_dbs[db].docs.constFind(key.toString());
            if (found == m_dbs[db].docs.constEnd()) {
                rows.append(QJsonObject{{"key", key}, {"error", "not_found"}});
                continue;
            }
            QJsonObject value{{"rev", found->doc.value("_rev")}};
            // A deleted document still has a row with its revision, but null in place of the
            // document.
            if (found->deleted)
                value.insert("deleted", true);
            QJsonObject row{{"id", key}, {"key", key}, {"value", value}};
            if (docs)
                row.insert("doc", found->deleted ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(withAttachments(*found, inlineData)));
            rows.append(row);
        }
        reply(socket, 200, {{"rows", rows}});
    }

    // Collects the changes after since, oldest first. last becomes the seq of the final entry, or
    // stays at since when there is none, so the next request can go on from it; pending counts
    // what the limit cut off. With seqs 4, 6 and 9, since 4 and a limit of 1, the answer holds 6,
    // last is 6 and pending is 1.
    QJsonArray results(const QString &db, qint64 since, int limit, bool docs, bool inlineData,
                       qint64 *last, qint64 *pending) const
    {
        // value() gives a copy: it must outlive the pointers taken into it.
        const Db found = m_dbs.value(db);
        QList<const Doc *> changed;
        for (auto it = found.docs.cbegin(); it != found.docs.cend(); ++it) {
            // As in CouchDB, local documents are never in the feed.
            if (it->seq > since && !it.key().startsWith(QLatin1String("_local/")))
                changed.append(&*it);
        }
        // The map runs in order of id, but a feed has to run in order of change.
        std::sort(changed.begin(), changed.end(),
                  [](const Doc *a, const Doc *b) { return a->seq < b->seq; });
        QJsonArray out;
        *last = since;
        for (const Doc *doc : changed) {
            if (out.size() == limit)
                break;
            // The suffix keeps the value from passing for a plain number. changes() cuts it off
            // when it comes back as since.
            QJsonObject entry{{"seq", QString::number(doc->seq) + "-opaque"},
                              {"id", doc->doc.value("_id")}};
            if (doc->deleted)
                entry.insert("deleted", true);
            if (docs)
                entry.insert("doc", withAttachments(*doc, inlineData));
            out.append(entry);
            *last = doc->seq;
        }
        *pending = changed.size() - out.size();
        return out;
    }

    void changes(QTcpSocket *socket, const Request &request, const QString &db)
    {
        // Takes back what last_seq gave out: 6-opaque becomes 6. A missing or unreadable value
        // becomes 0, the start of the feed.
        const qint64 since = request.query.queryItemValue("since").split('-').value(0).toLongLong();
        const int limit = request.query.queryItemValue("limit").toInt();
        qint64 last = 0, pending = 0;
        const QJsonArray found =
            results(db, since, limit > 0 ? limit : 1000,
                    request.query.queryItemValue("include_docs") == "true",
                    request.query.queryItemValue("attachments") == "true", &last, &pending);
        // A long poll waits only when there is nothing to report. No timer is kept, so the answer
        // comes from wake().
        if (found.isEmpty() && request.query.queryItemValue("feed") == "longpoll") {
            m_polls.append({socket, db, since});
            return;
        }
        reply(socket, 200,
              {{"results", found},
               {"last_seq", QString::number(last) + "-opaque"},
               {"pending", double(pending)}});
    }

    // Called after each stored change. A long poll gets a single answer, so one that was answered
    // is left off the new list. That answer holds at most one change and no document, as Poll does
    // not keep those options of the request.
    void wake(const QString &db)
    {
        QList<Poll> keep;
        for (const Poll &poll : m_polls) {
            if (poll.db != db || !poll.socket) {
                keep.append(poll);
                continue;
            }
            qint64 last = 0, pending = 0;
            const QJsonArray found = results(db, poll.since, 1, false, false, &last, &pending);
            reply(poll.socket, 200,
                  {{"results", found},
                   {"last_seq", QString::number(last) + "-opaque"},
                   {"pending", double(pending)}});
        }
        m_polls = keep;
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, Db> m_dbs;
    QList<Poll> m_polls;
    qint64 m_seq = 0;
};

} // namespace sw::test
