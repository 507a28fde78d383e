#pragma once

#include "platform/cloud/CouchAccount.h"
#include "platform/cloud/RecordStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace sw {

// The record store over CouchDB's HTTP API: a zone is a database (the account's prefix and
// the zone's lower-case name), a record a document (_id = record name, "recordType", plain
// values in "fields", the others in "encrypted"), the change tag its _rev, assets its
// attachments, the change token the _changes feed's last_seq; a stale _rev is a conflict.
// Credentials go in each request's Authorization header; TLS errors are never ignored (a
// self-signed server works only with its certificate in the account's trusted list). Neither
// documents nor credentials are ever logged. Main thread only.
class CouchDatabase : public RecordStore
{
    Q_OBJECT
public:
    static constexpr int PageSize = 20;
    static constexpr int LongPollMs = 55'000;

    explicit CouchDatabase(CouchAccount account, QObject *parent = nullptr);
    ~CouchDatabase() override;

    QString databaseName(const QString &zone) const;

    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
    void saveZone(const QString &zone,
                  std::function<void(std::optional<CloudError>)> done) override;
    void modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                       const QStringList &deletes,
                       std::function<void(RecordSaveOutcome)> done) override;
    void fetchChanges(const QString &zone, const QString &token,
                      std::function<void(FetchedRecordChanges)> done) override;
    void waitForChanges(const QString &zone, const QString &token,
                        std::function<void(bool)> done) override;

    // The document form of a record as JSON, its assets as inline attachments and the kept
    // attachments (the server's stubs) that it does not set; and a document back as a record
    // (assets from inline attachments).
    static QByteArray documentJson(const CloudRecord &record, const QJsonObject &keep = {});
    static CloudRecord recordFromDocument(const QJsonObject &document);

private:
    struct Response
    {
        int status = 0;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        QJsonObject body;
        // Bulk requests answer with a list.
        QJsonArray array;
        // The Retry-After header in seconds, when the server sent one.
        std::optional<int> retryAfterSeconds;
    };
    using Handler = std::function<void(const Response &)>;
    // Live documents by name (stubs for their attachments).
    using Documents = QHash<QString, QJsonObject>;
    struct Modify;

    void send(const QByteArray &method, const QString &path,
              const QList<std::pair<QString, QString>> &query, const QJsonObject *body,
              int timeoutMs, Handler handler);
    void sendBytes(const QByteArray &method, const QString &path,
                   const QList<std::pair<QString, QString>> &query, const QByteArray *json,
                   int timeoutMs, Handler handler);
    static CloudError errorFor(const Response &response, bool documentLevel);

    // Modifications go as one bulk request per batch (or a few, for large documents), so a
    // first upload of thousands of records takes a request per batch, not per record.
    void lookUpDocuments(const QString &zone, const QStringList &names,
                         std::function<void(const Response &, const Documents &)> done);
    void prepareWrites(const std::shared_ptr<Modify> &modify, const QList<CloudRecord> &saves,
                       const QStringList &deletes, const std::optional<CloudError> &lookupFailure,
                       const Documents &current);
    void sendWrites(const std::shared_ptr<Modify> &modify);
    void bulkAnswered(const std::shared_ptr<Modify> &modify, qsizetype first, qsizetype last,
                      const Response &response);
    void finishModify(const std::shared_ptr<Modify> &modify);

    CouchAccount m_account;
    QNetworkAccessManager *m_network;
};

} // namespace sw
