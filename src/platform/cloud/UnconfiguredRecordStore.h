/*
 * Implements the RecordStore interface with no members of its own, taking over the base class's
 * constructors. accountIdentity() answers directly; the other requests answer through a `done`
 * callback that is queued on the object. An answer therefore needs the store to stay alive and its
 * thread to run an event loop.
 */
#pragma once

#include "platform/cloud/RecordStore.h"

namespace sw {

// The store when no account is set up: the account status is "no account" and every request
// fails as not signed in, on a later turn.
class UnconfiguredRecordStore : public RecordStore
{
    Q_OBJECT
public:
    using RecordStore::RecordStore;

    QString accountIdentity() const override { return {}; }
    // Here and below, `done` is taken by value so that it can be moved into the queued call and
    // outlive the caller's own copy.
    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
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
};

} // namespace sw
