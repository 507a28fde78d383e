/*
 * Several stores can share one MemoryCloud and act as separate devices: zones, records,
 * checkpoints and scripted faults live in the cloud, while the account identity, parked polls and
 * own fetch count belong to each store. The constructor registers a listener with the cloud,
 * through which a zone change wakes the polls waiting here. Account changes are signalled only
 * when announceAccountChange() is called.
 */
#pragma once

#include "platform/cloud/RecordStore.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/TestingOnly.h"

#include <QList>

namespace sw {

class Scheduler;

// One device's client of a MemoryCloud. Answers on a later scheduler turn; long polls answer
// when the zone changes. Main thread only.
class MemoryRecordStore : public RecordStore
{
    Q_OBJECT
public:
    // Both references are kept, so the cloud and the scheduler must outlive the store's use of
    // them.
    MemoryRecordStore(MemoryCloud &cloud, Scheduler &scheduler, QObject *parent = nullptr);

    QString accountIdentity() const override { return m_accountIdentity; }
    // Emits nothing; call announceAccountChange() as well when listeners should learn of the new
    // identity.
    void setAccountIdentity(const QString &identity) { m_accountIdentity = identity; }
    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
    std::optional<QString> connectionProblem() const override
    {
        // A problem set in the cloud shows only while it is unreachable.
        return m_cloud.isUnreachable() ? m_cloud.connectionProblem : std::nullopt;
    }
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

    int waitingPolls() const { return m_polls.size(); }
    int fetchRequests() const { return m_fetchRequests; }
    // Tells the engine about an account change.
    void announceAccountChange(CloudAccountChange change) { Q_EMIT accountChanged(change); }

private:
    // A parked waitForChanges() call. It keeps no token, so the next change in its zone answers it
    // whatever the sequence.
    struct Poll
    {
        QString zone;
        std::function<void(bool)> done;
    };
    void zoneChanged(const QString &zone);

    MemoryCloud &m_cloud;
    Scheduler &m_scheduler;
    QString m_accountIdentity = QStringLiteral("memory");
    QList<Poll> m_polls;
    // Fetches through this store alone; the cloud keeps the total.
    int m_fetchRequests = 0;
};

} // namespace sw
