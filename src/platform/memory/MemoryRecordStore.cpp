/*
 * Carries out each request on the shared MemoryCloud during the call itself and posts only the
 * finished result through the scheduler, so a callback sees the state as it was when asked, not
 * when delivered. Reachability is tested before zones, records or checkpoints are touched, so an
 * unreachable cloud is left unchanged by a request. Long polls work differently: one with nothing
 * new to report is parked in m_polls until the cloud's change listener names its zone.
 */
#include "platform/memory/MemoryRecordStore.h"

#include "platform/Scheduler.h"

#include <QPointer>

namespace sw {

namespace {

CloudError unreachable()
{
    return {CloudErrorCode::NetworkUnavailable, QStringLiteral("The network is unreachable")};
}

} // namespace

MemoryRecordStore::MemoryRecordStore(MemoryCloud &cloud, Scheduler &scheduler, QObject *parent)
    : RecordStore(parent)
    , m_cloud(cloud)
    , m_scheduler(scheduler)
{
    // The guarded pointer becomes null when this store is destroyed, so a change the cloud reports
    // afterwards is ignored instead of reaching a dead object.
    QPointer<MemoryRecordStore> self(this);
    m_cloud.addChangeListener([self](const QString &zone) {
        if (self)
            self->zoneChanged(zone);
    });
}

void MemoryRecordStore::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    // Captured by value below: a cloud that becomes unreachable before the posted call runs still
    // delivers this status.
    const CloudAccountStatus status =
        m_cloud.isUnreachable() ? CloudAccountStatus::CouldNotDetermine : m_cloud.accountStatus;
    m_scheduler.post(this, [done = std::move(done), status] { done(status); });
}

void MemoryRecordStore::saveZone(const QString &zone,
                                 std::function<void(std::optional<CloudError>)> done)
{
    // An empty optional means success. Wrapping unreachable() gives both branches of the
    // conditional an optional.
    std::optional<CloudError> error =
        m_cloud.isUnreachable() ? std::optional(unreachable()) : m_cloud.saveZone(zone);
    m_scheduler.post(this, [done = std::move(done), error] { done(error); });
}

void MemoryRecordStore::zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done)
{
    ZoneIdentity identity;
    // Reachability comes first, so a missing zone on an unreachable cloud is reported as a network
    // error, not as ZoneNotFound.
    if (m_cloud.isUnreachable())
        identity.error = unreachable();
    else if (!m_cloud.hasZone(zone))
        identity.error = CloudError{CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")};
    else {
        identity.marker = m_cloud.readMarker(zone);
    }
    m_scheduler.post(this, [done = std::move(done), identity] { done(identity); });
}

void MemoryRecordStore::renewZoneMarker(const QString &zone, const QString &previous,
                                        std::function<void(std::optional<CloudError>)> done)
{
    // Stays empty once renewMarker() has been called; what the cloud makes of the previous marker
    // is not reported to the caller.
    std::optional<CloudError> error;
    if (m_cloud.isUnreachable())
        error = unreachable();
    else if (!m_cloud.hasZone(zone))
        error = CloudError{CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")};
    else
        m_cloud.renewMarker(zone, previous);
    m_scheduler.post(this, [done = std::move(done), error] { done(error); });
}

void MemoryRecordStore::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                      const QStringList &deletes,
                                      std::function<void(RecordSaveOutcome)> done)
{
    // Counts calls, not records, and counts them even when the cloud is unreachable.
    ++m_cloud.m_modifyRequests;
    RecordSaveOutcome outcome;
    // Each record succeeds or fails by itself. If the cloud refuses the second of three saves, two
    // land in saved, one in failed, and the deletes still run.
    for (const CloudRecord &record : saves) {
        if (m_cloud.isUnreachable()) {
            outcome.failed.append({record.name, unreachable(), std::nullopt});
            continue;
        }
        // One of saved and failure must be set: failure is dereferenced unchecked when saved is
        // empty.
        auto result = m_cloud.saveRecord(zone, record);
        if (result.saved)
            outcome.saved.append(*result.saved);
        else
            outcome.failed.append(*result.failure);
    }
    // Deletes follow all saves, so a name given in both lists is saved first and then deleted, and
    // can appear in both saved and deleted.
    for (const QString &name : deletes) {
        if (m_cloud.isUnreachable())
            outcome.failedDeletes.append({name, unreachable(), std::nullopt});
        else if (m_cloud.deleteRecord(zone, name))
            outcome.deleted.append(name);
        else
            outcome.failedDeletes.append(
                {name, {CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")}, {}});
    }
    m_scheduler.post(this, [done = std::move(done), outcome] { done(outcome); });
}

void MemoryRecordStore::fetchChanges(const QString &zone, const QString &token,
                                     std::function<void(FetchedRecordChanges)> done)
{
    // The first counter belongs to this store, the second is shared by all stores on the same
    // cloud.
    ++m_fetchRequests;
    ++m_cloud.m_fetchRequests;
    FetchedRecordChanges changes;
    // A failed fetch hands back the caller's own token, so a retry starts from the same position
    // and skips nothing.
    changes.token = token;
    if (m_cloud.isUnreachable()) {
        changes.error = unreachable();
    } else if (auto page = m_cloud.changesSince(zone, MemoryCloud::sequenceOf(token))) {
        for (const MemoryCloud::Entry &entry : page->entries) {
            if (entry.deleted)
                changes.deletedNames.append(entry.record.name);
            else
                changes.records.append(entry.record);
        }
        // The token moves to the last sequence of this page, not of the zone. If a page asked for
        // from 4 ends at 7, the next call passes 7 to changesSince(), which is how a caller
        // continues while moreComing is set.
        changes.token = m_cloud.sequenceText(page->lastSeq);
        changes.moreComing = page->moreComing;
    } else {
        changes.error = CloudError{CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")};
    }
    m_scheduler.post(this, [done = std::move(done), changes] { done(changes); });
}

void MemoryRecordStore::waitForChanges(const QString &zone, const QString &token,
                                       std::function<void(bool)> done)
{
    // Catches a change that came before this call, whose notification has already passed. With a
    // token of 5 and a last sequence of 6 the answer is posted now; with both at 5 the poll waits.
    if (!m_cloud.isUnreachable() && m_cloud.lastSeq(zone) > MemoryCloud::sequenceOf(token)) {
        m_scheduler.post(this, [done = std::move(done)] { done(true); });
        return;
    }
    // There is no timeout, and an unreachable cloud parks the poll too, even if the zone is
    // already ahead of the token.
    m_polls.append({zone, std::move(done)});
}

// Answers each parked poll for the zone once and drops it. With polls for A, B and A, a change in
// A posts two answers and keeps B; a caller that wants the next change has to wait again.
void MemoryRecordStore::zoneChanged(const QString &zone)
{
    QList<Poll> keep;
    for (Poll &poll : m_polls) {
        if (poll.zone != zone) {
            keep.append(std::move(poll));
            continue;
        }
        // Posted rather than called here, because a callback may start a new wait and append to
        // m_polls while this loop walks it.
        m_scheduler.post(this, [done = std::move(poll.done)] { done(true); });
    }
    m_polls = std::move(keep);
}

void MemoryRecordStore::readCheckpoint(const QString &zone, const QString &id,
                                       std::function<void(CheckpointRead)> done)
{
    CheckpointRead read;
    if (m_cloud.isUnreachable()) {
        read.error = unreachable();
    } else if (!m_cloud.hasZone(zone)) {
        read.error = CloudError{CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")};
    } else if (const auto checkpoint = m_cloud.checkpoint(zone, id);
               checkpoint && m_cloud.checkpointFault !=
                                 MemoryCloud::CheckpointFault::WritesConflictReadsMissing) {
        // Reached only for a checkpoint that exists and is not hidden by the fault. Otherwise the
        // read stays empty without an error, which is how an absent checkpoint looks.
        read.value = checkpoint->value;
        read.writer = checkpoint->writer;
        read.revision = checkpoint->revision;
    }
    m_scheduler.post(this, [done = std::move(done), read] { done(read); });
}

void MemoryRecordStore::writeCheckpoint(const QString &zone, const QString &id,
                                        const QString &revision, const QString &value,
                                        const QString &writer,
                                        std::function<void(CheckpointWrite)> done)
{
    using Fault = MemoryCloud::CheckpointFault;
    // Shared by the scripted conflicts and by a write the cloud refuses, so a caller cannot tell
    // them apart.
    const CloudError conflict{CloudErrorCode::ServerRecordChanged,
                              QStringLiteral("Document update conflict")};
    CheckpointWrite write;
    if (m_cloud.isUnreachable()) {
        write.error = unreachable();
    } else if (!m_cloud.hasZone(zone)) {
        write.error = CloudError{CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found")};
    } else if (m_cloud.checkpointFault == Fault::WritesConflict ||
               m_cloud.checkpointFault == Fault::WritesConflictReadsMissing) {
        // The scripted conflict is decided before the cloud's writeCheckpoint() is called, so the
        // stored checkpoint stays as it was.
        write.error = conflict;
    } else if (const auto written = m_cloud.writeCheckpoint(zone, id, revision, value, writer)) {
        // With AnswersLost the write has taken place: the revision is filled in and an error is
        // set as well, like a timeout after the server did its work.
        write.revision = *written;
        if (m_cloud.checkpointFault == Fault::AnswersLost)
            write.error = CloudError{CloudErrorCode::NetworkFailure, QStringLiteral("Timed out")};
    } else {
        write.error = conflict;
    }
    // The write above has already been tried; only the answer is dropped, and done is never
    // called.
    if (m_cloud.checkpointFault == Fault::AnswersNeverCome)
        return;
    m_scheduler.post(this, [done = std::move(done), write] { done(write); });
}

} // namespace sw
