#pragma once

#include "platform/cloud/CloudError.h"
#include "platform/cloud/CloudRecord.h"
#include "platform/cloud/RecordStore.h"
#include "platform/memory/TestingOnly.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace sw {

// The server side of the in-process record store: zones of records with change tags and a
// change feed, shared by any number of MemoryRecordStore clients (devices). Faults can be
// injected. Main thread only.
class MemoryCloud
{
public:
    struct Entry
    {
        CloudRecord record;
        qint64 seq = 0;
        bool deleted = false;
    };

    CloudAccountStatus accountStatus = CloudAccountStatus::Available;
    // How many changes one fetch returns at most.
    int pageSize = 100;
    // Records whose assets pass this many bytes are refused for their size (0: no limit).
    qint64 assetLimit = 0;

    bool hasZone(const QString &zone) const { return m_zones.contains(zone); }
    // A new zone gets a marker of its own (none when `marked` is false, as a zone made by
    // something else).
    void createZone(const QString &zone, bool marked = true);
    // Deletes the zone and every record in it.
    void deleteZone(const QString &zone);
    // The server lost everything: no zones, and the change feed starts again from 1, so the
    // clients' tokens are ahead of it. Their long polls hear nothing.
    void wipe();
    // The zone's marker; none when the zone is missing or has none.
    std::optional<QString> zoneMarker(const QString &zone) const;
    // The zone as it is now, and the zone put back as it was (a restore from a backup): the
    // same marker and records, the records numbered again from 1 in the change feed, as
    // replayed into a new database.
    struct Backup
    {
        QString zone;
        QList<Entry> entries;
        std::optional<QString> marker;
    };
    Backup backup(const QString &zone) const;
    void restore(const Backup &backup);
    // A machine's checkpoint: never in a backup, so none after a restore (as a restore that
    // replays the documents leaves the database's local documents behind).
    struct Checkpoint
    {
        QString value;
        QString writer;
        QString revision;
    };
    std::optional<Checkpoint> checkpoint(const QString &zone, const QString &id) const;
    // Writes when the checkpoint is at `revision` (empty: not there) and answers the new
    // revision; none, writing nothing, when it is at another.
    std::optional<QString> writeCheckpoint(const QString &zone, const QString &id,
                                           const QString &revision, const QString &value,
                                           const QString &writer);
    int checkpointWrites() const { return m_checkpointWrites; }
    // What a proxy or cluster in front of the server may do to the checkpoints' requests.
    enum class CheckpointFault {
        None,
        // Writes are refused as conflicting (409), nothing written.
        WritesConflict,
        // That, and reads find no checkpoint (404).
        WritesConflictReadsMissing,
        // Writes are applied, but their answer is lost (a time-out).
        AnswersLost,
        // Writes are applied, and the answer never comes (the program quits meanwhile).
        AnswersNeverCome,
    };
    CheckpointFault checkpointFault = CheckpointFault::None;
    // How many times a marker was renewed.
    int markerRenewals() const { return m_markerRenewals; }
    // The zone's marker reads as missing every other time, or as another one each time.
    enum class MarkerFlap { None, MissingEveryOtherRead, NewEveryRead };
    MarkerFlap markerFlap = MarkerFlap::None;
    // Numbers the change feed as a CouchDB cluster does, "N-…" with N a sum over shard copies:
    // requests land on its nodes in turn, and on every other one N reads this many below, as
    // on a node whose shard copies lag. 0: plain numbers, as one server gives.
    int clusterLag = 0;
    // A change number in the tokens' form (counts a request), and back.
    QString sequenceText(qint64 seq);
    static qint64 sequenceOf(const QString &token);
    // The current record, or none when missing or deleted.
    std::optional<CloudRecord> record(const QString &zone, const QString &name) const;
    QList<CloudRecord> records(const QString &zone) const;
    // How many modify requests arrived, and the saves they carried (in order).
    int modifyRequests() const { return m_modifyRequests; }
    const QList<CloudRecord> &saveLog() const { return m_saveLog; }
    int fetchRequests() const { return m_fetchRequests; }

    // The next save of the record fails with the code (once), asking to wait retryAfter.
    void failNextSave(const QString &name, CloudErrorCode code,
                      std::optional<std::chrono::seconds> retryAfter = std::nullopt);
    // Requests fail as the network would until cleared.
    void setUnreachable(bool unreachable) { m_unreachable = unreachable; }
    bool isUnreachable() const { return m_unreachable; }
    // While unreachable: what the clients say keeps them from the server (an untrusted
    // certificate).
    std::optional<QString> connectionProblem;

    // Server operations, as the clients call them.
    std::optional<CloudError> saveZone(const QString &zone);
    struct SaveResult
    {
        std::optional<CloudRecord> saved;
        std::optional<FailedRecordSave> failure;
    };
    SaveResult saveRecord(const QString &zone, const CloudRecord &record);
    bool deleteRecord(const QString &zone, const QString &name);
    struct Page
    {
        QList<Entry> entries;
        qint64 lastSeq = 0;
        bool moreComing = false;
    };
    std::optional<Page> changesSince(const QString &zone, qint64 since) const;
    // What a look at the zone's marker reads (flapping when asked to).
    std::optional<QString> readMarker(const QString &zone);
    // Renews the marker when it is `previous`.
    void renewMarker(const QString &zone, const QString &previous);
    qint64 lastSeq(const QString &zone) const;

    // Called after every change of a zone (the clients' long polls).
    void addChangeListener(std::function<void(const QString &zone)> listener);

private:
    struct Zone
    {
        QMap<QString, Entry> entries;
        std::optional<QString> marker;
        QHash<QString, Checkpoint> checkpoints;
    };
    void notify(const QString &zone);

    QHash<QString, Zone> m_zones;
    qint64 m_seq = 0;
    int m_tag = 0;
    int m_zonesMade = 0;
    int m_markerRenewals = 0;
    int m_markerReads = 0;
    int m_sequenceReads = 0;
    int m_checkpointWrites = 0;
    int m_modifyRequests = 0;
    int m_fetchRequests = 0;
    QList<CloudRecord> m_saveLog;
    QHash<QString, CloudError> m_faults;
    bool m_unreachable = false;
    QList<std::function<void(const QString &)>> m_listeners;

    friend class MemoryRecordStore;
};

} // namespace sw
