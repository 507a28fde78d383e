#pragma once

#include "platform/Scheduler.h"
#include "platform/cloud/RecordStore.h"
#include "sync/CloudSyncStore.h"
#include "sync/RetryBackoff.h"
#include "sync/SyncEngineState.h"
#include "sync/SyncStatus.h"
#include "sync/ZoneTracker.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sw {

class Clock;

// The store client (the server connection) and the timing the engine runs on.
struct SyncEngineServices
{
    Scheduler &scheduler;
    const Clock &clock;
    // Makes the store client when sync starts; dropped when it stops.
    std::function<std::unique_ptr<RecordStore>()> makeRecordStore;
    // Whether this build may sync at all (hasCloudKitEntitlement()).
    bool entitled = true;
};

// Talks to the record store for sync: keeps the pending changes (they survive restarts in
// "sync-state.json"), builds the records it sends from its CloudSyncStore, takes in fetched
// records and hands them over in one call, and publishes a status. It fetches when started,
// when asked, and when its long poll on the change feed says the zone changed; it sends a
// moment after changes are queued, and retries what the server could not take after growing
// waits (RetryBackoff). A change leaves the queue only once the server took it or definitely
// refused it; the status names what keeps changes waiting and reads "Up to date" only when
// nothing waits. The state file is written once per turn of the event loop in which the state
// changed, encoded and written on a worker, and only once the store has the local data it
// describes on disk, so after a crash the next start fetches whatever the local data lacks;
// stop(), account changes and destruction write it at once. Main thread only; never waits.
// What it knows of the zone on the server, and when that makes it start over, is kept by its
// ZoneTracker; CloudSyncEngineZone.cpp asks the server for it.
class CloudSyncEngine : public QObject
{
    Q_OBJECT
public:
    static inline const QString ZoneName = QStringLiteral("Stashwell");
    static constexpr qint64 MaxRichTextBytes = 699'999;
    static constexpr qint64 MaxImageBytes = 10'485'760;
    static constexpr qint64 ExpirySeconds = 2'592'000;
    // Records per modify request.
    static constexpr int BatchSize = 50;
    // A batch takes no more records once its images reach this size: a batch is built and
    // encoded in one turn of the main thread, and fifty images would freeze it for seconds.
    static constexpr qint64 MaxBatchAssetBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds SendDelay{1000};
    // The pause after a send cycle that ran its most batches.
    static constexpr std::chrono::milliseconds BusyCycleDelay{5000};
    // The wait before fetching after a long poll ended without news.
    static constexpr std::chrono::milliseconds PollRetryDelay{5000};
    static constexpr int StartOversNamed = StartOverPacing::Named;
    static constexpr std::chrono::minutes QuietAfterStartOvers = StartOverPacing::QuietAfter;

    CloudSyncEngine(CloudSyncStore *store, const QString &directory,
                    const SyncEngineServices &services, QObject *parent = nullptr);
    ~CloudSyncEngine() override;

    const SyncStatus &status() const { return m_status; }
    // True while started (the store client exists).
    bool isRunning() const { return m_client != nullptr; }
    RecordStore *recordStore() const { return m_client.get(); }

    void start();
    // Drops the client and empties the saved state, so the next start uploads everything.
    void stop();
    void enqueueSaves(const QList<SyncKey> &keys);
    void enqueueDeletes(const QList<SyncKey> &keys);
    void enqueueFullUpload();
    // Fetches now (when running).
    void fetchChanges();

    const SyncEngineState &persisted() const { return m_persisted; }
    bool hasPendingChanges() const { return !m_livePending.isEmpty() || m_zone.mustMakeZone(); }
    // Record names waiting to be saved or deleted, in order.
    QStringList pendingSaves() const;
    QStringList pendingDeletes() const;
    bool isZoneSavePending() const { return m_zone.mustMakeZone(); }
    QString stateFilePath() const;
    QString outboxPath() const;
    // How many sends, fetches and account checks failed in a row (they wait longer each time).
    int sendFailures() const { return m_sendBackoff.failures(); }
    int fetchFailures() const { return m_fetchBackoff.failures(); }
    int accountFailures() const { return m_accountBackoff.failures(); }
    // How many times the state started over in a row (each waits longer before it goes).
    int startOversInARow() const { return m_zone.startOvers().inARow(); }

Q_SIGNALS:
    void statusChanged(const sw::SyncStatus &status);
    // Everything is uploaded again and fetched from the start (the zone or account changed).
    void startingOver();

private:
    struct PendingChange
    {
        bool isDelete = false;
        QString name;
        quint64 generation = 0;
    };

    void setStatus(const SyncStatus &status);
    // A change failed in a way that may pass later: it waits, and the status says why.
    void noteTransientFailure(const CloudError &error);
    // Sets the status from what blocks sync, what failed last and what still waits.
    void refreshStatus();
    // A fetch or send cycle ended: the server answered.
    void markUpToDate();
    void serverAnswered();
    void checkAccountStatus();
    void accountAnswered(CloudAccountStatus answer);
    void accountChanged(CloudAccountChange change);
    // The saved state was made for another server, user or database: it is forgotten.
    void checkStateOwner();
    // The zone is not the one the state knew (deleted, made again, or another): the token and
    // the known records are forgotten, everything is uploaded again and fetched from the
    // start. Pending changes are kept: they go with the upload.
    void startOver(const QString &why);
    // The engine's side of a start-over the zone tracker began.
    void startedOver();
    // A request found the zone missing: the state starts over unless a full upload waits for
    // its zone save already.
    void zoneGone();
    // Whether the state knows any records of a zone on the server (a token or a record).
    bool knowsRecords() const;
    // What is left of the wait after a start-over; none once it passed.
    std::optional<std::chrono::milliseconds> startOverWait() const
    {
        return m_zone.startOvers().waitLeft();
    }
    // A send cycle met a start-over: it ends, and the next goes after the start-over's wait.
    void pauseSendForStartOver();
    // The status text while the server cannot be reached: what the client says keeps it
    // away (an untrusted certificate), else that the server is not available.
    SyncStatus unavailableStatus() const;
    // Looks at the zone's marker and this machine's checkpoint, starts over when the zone is
    // not the one the state knew, then calls `then` (with the error when the look failed for
    // another reason than a missing zone).
    void checkZone(std::function<void(std::optional<CloudError>)> then);
    void zoneLooked(const ZoneTracker::Look &asked, const ZoneIdentity &zone,
                    const std::optional<CheckpointRead> &read);
    // Writes a new checkpoint value when one is due and the zone is settled.
    void writeCheckpoint();
    // The zone was saved: its marker is the one the state knows from now on.
    void zoneSaved(const std::optional<QString> &marker);
    void zoneFailed(const CloudError &error);
    // Saves the zone first when it must be made.
    void sendAfterZoneCheck();
    void loadState();
    // Empties the saved state, the pending changes and the token (not written yet).
    void forgetState();
    // The state changed: written once this turn ends (on a worker).
    void saveState();
    // The pending changes changed too: their serialization is rebuilt when written.
    void stateUpdate();
    // Writes the state now, on this thread (stop, account changes, destruction).
    void writeStateNow();
    void writeStateLater();
    void writeSnapshotAfterStore(const SyncEngineState &state, quint64 sequence,
                                 std::function<void(SyncEngineState &)> serialize);
    void updateSerialization();
    // What the serialization holds beside the pending changes.
    struct ZoneState
    {
        QString token;
        QString owner;
        // The zone tracker's keys.
        QJsonObject zone;
    };
    ZoneState zoneState() const;
    static QJsonObject serializationOf(const QList<PendingChange> &pending,
                                       const QHash<QString, quint64> &live, const ZoneState &zone);
    void restorePending();
    void addPending(bool isDelete, const QString &name);
    void removePending(const QString &name, std::optional<quint64> generation = std::nullopt);
    bool isPending(const PendingChange &change) const;
    void clearPending();

    // A backoff wait is not cut short by new changes.
    void scheduleSend(std::chrono::milliseconds delay = SendDelay, bool backoff = false);
    bool isDeferred(const QString &name) const;
    // When the next pending change may be sent (now, or when the first deferred one may go);
    // nothing when nothing is pending.
    std::optional<QDateTime> nextSendTime() const;
    std::optional<QString> deferredProblem() const;
    void retryFetchLater(const CloudError &error);
    void sendCycle();
    void sendBatch();
    // The batch itself, built from the records as they are now.
    void sendSavedBatch();
    void batchAnswered(const RecordSaveOutcome &outcome,
                       const QHash<QString, quint64> &generations);
    void endSend();
    std::optional<CloudRecord> makeRecord(const QString &name);
    // Answers false when the image is too large to travel: the record is not sent.
    bool attachImageAsset(const QUuid &id, CloudRecord &record);
    // Answers whether the batch made progress.
    bool handleSentChanges(const RecordSaveOutcome &outcome,
                           const QHash<QString, quint64> &generations);
    // What handleSentChanges does with each part of the outcome; each answers whether it made
    // progress.
    bool handleSaved(const QList<CloudRecord> &saved, const QHash<QString, quint64> &generations);
    struct SaveFailures
    {
        QStringList saveAgain;
        // Failed for a reason that may pass: they go behind the others when the batch made
        // progress.
        QStringList waiting;
        RemoteChanges conflicts;
    };
    bool handleFailedSaves(const QList<FailedRecordSave> &failures,
                           const QHash<QString, quint64> &generations, SaveFailures &out);
    bool handleFailedDeletes(const QList<FailedRecordSave> &failures,
                             const QHash<QString, quint64> &generations, QStringList &deleteAgain);

    void fetchPage();
    void finishFetch();
    void handleFetchedZoneChanges(const QList<CloudRecord> &records, const QStringList &deletions,
                                  const QStringList &unreadable);
    // The store's key is not the one the state was made with (the passphrase changed):
    // everything is fetched from the start and sent again. Answers whether it was.
    bool keyChanged();
    // Answers false when the record is a copy of one this machine knows was deleted since:
    // it is deleted again instead.
    bool collectFetchedRecord(const CloudRecord &record, RemoteChanges &changes);
    // The record is deleted (here, or the feed says so): a copy of it as this machine knew it
    // is never taken in again, not even after a start-over.
    void rememberDeletion(const QString &name);
    // A fetched record is a copy of one deleted since this machine last knew it (the server
    // went back to an older copy): it is deleted again, not taken in.
    bool isDeletedCopy(const CloudRecord &record);
    void deliverRemoteChanges(const RemoteChanges &changes);
    void expireOldClips();
    void startLongPoll();

    bool isExpired(const QDateTime &lastUsed) const;
    CloudRecord recordFromSystemFields(const QString &name, SyncEntity entity) const;

    QPointer<CloudSyncStore> m_store;
    SyncEngineServices m_services;
    QString m_directory;
    SyncStatus m_status;
    // What keeps sync from running at all (entitlement, account); lasts until sign-in or stop.
    std::optional<QString> m_blocked;
    // The account could not be checked (unreachable, or an answer that made no sense).
    bool m_accountUnknown = false;
    bool m_accountChecking = false;
    // Why changes still wait after the last send cycle, or a refusal it met.
    std::optional<QString> m_sendProblem;
    // The last fetch failed.
    bool m_fetchFailed = false;
    QDateTime m_lastCycleEnd;
    SyncEngineState m_persisted;
    bool m_hasExpiredThisLaunch = false;

    std::unique_ptr<RecordStore> m_client;
    QString m_token;
    // The account (server, user, database) the state belongs to.
    QString m_owner;
    ZoneTracker m_zone;
    TaskHandle m_startOverFetchTimer;
    // Pending changes in order; an entry whose generation is not the live one for its name
    // (m_livePending) was superseded or done, and is dropped when they pile up.
    QList<PendingChange> m_pending;
    QHash<QString, quint64> m_livePending;
    qsizetype m_deadPending = 0;
    quint64 m_generation = 0;

    struct StateWriter;
    std::shared_ptr<StateWriter> m_stateWriter;
    quint64 m_stateSequence = 0;
    bool m_stateWritePosted = false;
    bool m_serializationStale = false;
    // A state snapshot waits for the store's local data to reach the disk; later changes are
    // written by the next snapshot, taken once it landed.
    bool m_stateWaitsForStore = false;
    bool m_stateChangedWhileWaiting = false;
    RetryBackoff m_sendBackoff;
    RetryBackoff m_fetchBackoff;
    RetryBackoff m_accountBackoff;
    TaskHandle m_accountTimer;
    std::optional<std::chrono::milliseconds> m_serverAskedWait;

    bool m_sending = false;
    int m_batchesThisCycle = 0;
    bool m_batchHadTransientFailure = false;
    // This cycle: why a batch could not pass (it matters when the last one could not), and
    // the last refusal it met.
    std::optional<QString> m_cycleTransient;
    std::optional<QString> m_cycleRefusal;
    QDateTime m_sendTimerDue;
    bool m_sendTimerIsBackoff = false;
    // Records the server refused for their size: they wait on their own, so the others pass.
    struct Deferred
    {
        RetryBackoff backoff;
        QDateTime notBefore;
        QString problem;
    };
    QHash<QString, Deferred> m_deferred;
    TaskHandle m_sendTimer;
    bool m_fetching = false;
    bool m_fetchAgain = false;
    bool m_polling = false;
    TaskHandle m_pollTimer;
};

} // namespace sw
