/*
 * Answers each request without contacting anything or keeping state. Each method builds its result
 * in the shape the callback expects, then queues the callback on this object through
 * QMetaObject::invokeMethod. So done runs only after the call has returned, from the event loop of
 * the thread the store lives in. Because the store is the context object, destroying it drops the
 * calls still queued, and their callbacks are then not called.
 */
#include "platform/cloud/UnconfiguredRecordStore.h"

#include <QMetaObject>

namespace sw {

namespace {

// Leaves the third member, retryAfter, at its default, so the error carries no wait time set here.
CloudError notSignedIn()
{
    return {CloudErrorCode::NotAuthenticated, QStringLiteral("No sync account is set up")};
}

} // namespace

// Having no account is a status here, not an error, so callers learn it without handling a
// CloudError.
void UnconfiguredRecordStore::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(CloudAccountStatus::NoAccount); },
        Qt::QueuedConnection);
}

void UnconfiguredRecordStore::saveZone(const QString &,
                                       std::function<void(std::optional<CloudError>)> done)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(notSignedIn()); }, Qt::QueuedConnection);
}

void UnconfiguredRecordStore::zoneIdentity(const QString &, std::function<void(ZoneIdentity)> done)
{
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done)] {
            done({std::nullopt, notSignedIn()});
        },
        Qt::QueuedConnection);
}

void UnconfiguredRecordStore::renewZoneMarker(const QString &, const QString &,
                                              std::function<void(std::optional<CloudError>)> done)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(notSignedIn()); }, Qt::QueuedConnection);
}

void UnconfiguredRecordStore::modifyRecords(const QString &, const QList<CloudRecord> &saves,
                                            const QStringList &,
                                            std::function<void(RecordSaveOutcome)> done)
{
    RecordSaveOutcome outcome;
    // Refusals are given per record: three saves give three entries in the same order, and an
    // empty list gives none. The loop runs before queuing because `saves` is a reference that may
    // be gone when the lambda runs.
    for (const CloudRecord &record : saves)
        outcome.failed.append({record.name, notSignedIn(), std::nullopt});
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

void UnconfiguredRecordStore::fetchChanges(const QString &, const QString &token,
                                           std::function<void(FetchedRecordChanges)> done)
{
    FetchedRecordChanges changes;
    // The caller gets its own token back, so storing the answer's token does not lose its place in
    // the feed.
    changes.token = token;
    changes.error = notSignedIn();
    QMetaObject::invokeMethod(
        this, [done = std::move(done), changes] { done(changes); }, Qt::QueuedConnection);
}

void UnconfiguredRecordStore::waitForChanges(const QString &, const QString &,
                                             std::function<void(bool)> done)
{
    // Answers on a later turn instead of holding the request open, so a caller that asks again
    // after false has to pace itself.
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
}

void UnconfiguredRecordStore::readCheckpoint(const QString &, const QString &,
                                             std::function<void(CheckpointRead)> done)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(CheckpointRead::failed(notSignedIn())); },
        Qt::QueuedConnection);
}

void UnconfiguredRecordStore::writeCheckpoint(const QString &, const QString &, const QString &,
                                              const QString &, const QString &,
                                              std::function<void(CheckpointWrite)> done)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(CheckpointWrite::failed(notSignedIn())); },
        Qt::QueuedConnection);
}

} // namespace sw
