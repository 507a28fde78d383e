#pragma once

#include "platform/cloud/CouchAccount.h"
#include "platform/cloud/CouchReplies.h"
#include "platform/cloud/RecordStore.h"

#include <QHash>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace sw {

class CouchConnection;
class Scheduler;

// The record store over CouchDB's HTTP API: a zone is a database (the account's prefix and
// the zone's lower-case name), a record a document (_id = record name, "recordType", plain
// values in "fields", the others in "encrypted"), the change tag its _rev, assets its
// attachments, the change token the _changes feed's last_seq; a stale _rev is a conflict. A
// database made for sync holds a marker (a local document with a random id, never in the
// change feed), so that one deleted and made again is told from the one before, and each
// machine's checkpoint (a local document too), so that one restored from a backup is told.
// Credentials go in each request's Authorization header; TLS errors are never ignored (a
// self-signed server works only with its certificate in the account's trusted list). Neither
// documents nor credentials are ever logged. Answers are collected up to a cap that fits the
// request (a page of changes, a batch's rows) and read on workers, so neither a huge nor an
// endless answer holds up the main thread. Main thread only.
class CouchDatabase : public RecordStore
{
    Q_OBJECT
public:
    static constexpr int PageSize = 20;
    static constexpr int LongPollMs = 55'000;
    // The most one document can take in an answer: a 10 MiB image and 700 kB of rich text
    // as encrypted base64, or a long text, with room to spare.
    static constexpr qint64 MaxDocumentBytes = 32LL * 1024 * 1024;
    // A page of changes is read whole; past this size it is asked for again in fewer changes.
    static constexpr qint64 MaxPageBytes = 32LL * 1024 * 1024;
    // Every request ends by a deadline, however its answer trickles in (the transfer's own
    // time-out only notices silence): a minute for one without documents, the long poll's
    // wait and some for the long poll, and for one that carries documents the time a 32 MiB
    // page takes at about 1 Mbit/s.
    static constexpr int SmallRequestDeadlineMs = 60'000;
    static constexpr int LongPollDeadlineMs = LongPollMs + 10'000;
    static constexpr int TransferDeadlineMs = 5 * 60'000;

    // `scheduler` times the requests' deadlines.
    CouchDatabase(CouchAccount account, Scheduler &scheduler, QObject *parent = nullptr);
    ~CouchDatabase() override;

    QString databaseName(const QString &zone) const;

    QString accountIdentity() const override { return m_account.identity(); }
    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
    std::optional<QString> connectionProblem() const override { return m_connectionProblem; }
    void saveZone(const QString &zone,
                  std::function<void(std::optional<CloudError>)> done) override;
    void zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done) override;
    void renewZoneMarker(const QString &zone, const QString &previous,
                         std::function<void(std::optional<CloudError>)> done) override;
    void readCheckpoint(const QString &zone, const QString &id,
                        std::function<void(CheckpointRead)> done) override;
    void writeCheckpoint(const QString &zone, const QString &id, const QString &revision,
                         const QString &value, const QString &writer,
                         std::function<void(CheckpointWrite)> done) override;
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
    struct Request
    {
        QByteArray method;
        QString path;
        QList<std::pair<QString, QString>> query;
        // Sent as JSON when set.
        std::optional<QByteArray> json;
        // How long the answer may stay silent.
        int timeoutMs = 0;
        // Larger answers are cut off and count as a failure of the request.
        qint64 replyCap = 0;
        // The whole request's time; past it the request fails as timed out.
        int deadlineMs = TransferDeadlineMs;
    };
    struct Modify;

    // Sends the request. What comes back is collected on the connection's thread (never more
    // than the cap), `read(reply)` runs on a worker, and `done(reply, result)` on a later turn
    // of the main thread, unless the store is gone; the reply it sees keeps its body only
    // when that is small (an error's JSON).
    template <typename Read, typename Done> void send(Request request, Read read, Done done);

    // Notes from an answer whether a secure connection could be made.
    void noteConnection(const couch::Reply &reply);
    void saveMarker(const QString &zone, std::function<void(std::optional<CloudError>)> done);
    void fetchPage(const QString &zone, const QString &token, int limit,
                   std::function<void(FetchedRecordChanges)> done);

    // Modifications go as one bulk request per batch (or a few, for large documents, or
    // halves of a batch the server found too large), so a first upload of thousands of
    // records takes a request per batch, not per record.
    void lookUpDocuments(const QString &zone, const QStringList &names,
                         std::function<void(std::optional<CloudError>, couch::Documents)> done);
    void prepareWrites(const std::shared_ptr<Modify> &modify, const QList<CloudRecord> &saves,
                       const QStringList &deletes, const std::optional<CloudError> &lookupFailure,
                       const couch::Documents &current);
    void encodeWrites(const std::shared_ptr<Modify> &modify);
    void sendWrites(const std::shared_ptr<Modify> &modify);
    void sendChunk(const std::shared_ptr<Modify> &modify, qsizetype first, qsizetype last);
    void sendPayload(const std::shared_ptr<Modify> &modify, qsizetype first, qsizetype last,
                     QByteArray payload);
    void bulkAnswered(const std::shared_ptr<Modify> &modify, qsizetype first, qsizetype last,
                      const couch::Reply &reply,
                      const std::optional<QHash<QString, couch::BulkRow>> &rows);
    void chunkDone(const std::shared_ptr<Modify> &modify);
    void finishModify(const std::shared_ptr<Modify> &modify);

    CouchAccount m_account;
    Scheduler &m_scheduler;
    std::unique_ptr<CouchConnection> m_connection;
    // The largest request body the server may take: learned from its 413 answers (a request
    // of this size plus one was refused), raised again when a larger one goes through. 0:
    // none known.
    qint64 m_bodyLimit = 0;
    // How many changes a page asks for: fewer after a page too large to read, back up to
    // PageSize after small pages.
    int m_pageLimit = PageSize;
    bool m_reportedIgnoredLimit = false;
    // Set while the server's certificate is refused; a TLS problem is logged when it begins
    // or changes.
    std::optional<QString> m_connectionProblem;
    QString m_tlsProblem;
};

} // namespace sw
