/*
 * Stands in for a record store that is not ready yet. Each request method packs its arguments and
 * callback into a closure and gives it to run(), which calls it on the real client or keeps it in
 * m_waiting. setStore() installs the client and replays the kept closures in the order they came;
 * from then on calls pass straight through.
 */
#include "platform/cloud/PendingRecordStore.h"

namespace sw {

PendingRecordStore::PendingRecordStore(QString accountIdentity, QObject *parent)
    : RecordStore(parent)
    , m_accountIdentity(std::move(accountIdentity))
{
}

PendingRecordStore::~PendingRecordStore() = default;

void PendingRecordStore::setStore(std::unique_ptr<RecordStore> store)
{
    // A second client, or a null one, is ignored; after a null one the requests go on waiting.
    if (m_store || !store)
        return;
    // Set before the replay, so a request made while the waiting ones go out reaches the client
    // directly and does not change the list being walked.
    m_store = std::move(store);
    // Listeners connect to this object, so the client's signal is passed on as its own.
    connect(m_store.get(), &RecordStore::accountChanged, this, &RecordStore::accountChanged);
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &request : waiting)
        request(*m_store);
}

void PendingRecordStore::run(std::function<void(RecordStore &)> request)
{
    if (m_store)
        request(*m_store);
    else
        m_waiting.append(std::move(request));
}

void PendingRecordStore::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    run([done = std::move(done)](RecordStore &store) { store.accountStatus(done); });
}

void PendingRecordStore::saveZone(const QString &zone,
                                  std::function<void(std::optional<CloudError>)> done)
{
    // Captured by value, as the caller's references may be gone when the closure runs.
    run([zone, done = std::move(done)](RecordStore &store) { store.saveZone(zone, done); });
}

void PendingRecordStore::zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done)
{
    run([zone, done = std::move(done)](RecordStore &store) { store.zoneIdentity(zone, done); });
}

void PendingRecordStore::renewZoneMarker(const QString &zone, const QString &previous,
                                         std::function<void(std::optional<CloudError>)> done)
{
    run([zone, previous, done = std::move(done)](RecordStore &store) {
        store.renewZoneMarker(zone, previous, done);
    });
}

void PendingRecordStore::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                       const QStringList &deletes,
                                       std::function<void(RecordSaveOutcome)> done)
{
    // The lists are held as they were at the call; later edits by the caller do not reach a
    // waiting request.
    run([zone, saves, deletes, done = std::move(done)](RecordStore &store) {
        store.modifyRecords(zone, saves, deletes, done);
    });
}

void PendingRecordStore::fetchChanges(const QString &zone, const QString &token,
                                      std::function<void(FetchedRecordChanges)> done)
{
    run([zone, token, done = std::move(done)](RecordStore &store) {
        store.fetchChanges(zone, token, done);
    });
}

void PendingRecordStore::waitForChanges(const QString &zone, const QString &token,
                                        std::function<void(bool)> done)
{
    run([zone, token, done = std::move(done)](RecordStore &store) {
        store.waitForChanges(zone, token, done);
    });
}

void PendingRecordStore::readCheckpoint(const QString &zone, const QString &id,
                                        std::function<void(CheckpointRead)> done)
{
    run([zone, id, done = std::move(done)](RecordStore &store) {
        store.readCheckpoint(zone, id, done);
    });
}

void PendingRecordStore::writeCheckpoint(const QString &zone, const QString &id,
                                         const QString &revision, const QString &value,
                                         const QString &writer,
                                         std::function<void(CheckpointWrite)> done)
{
    // The revision is the one given at the call, so a waiting write can conflict if the checkpoint
    // has moved on by the time it is sent.
    run([zone, id, revision, value, writer, done = std::move(done)](RecordStore &store) {
        store.writeCheckpoint(zone, id, revision, value, writer, done);
    });
}

} // namespace sw
