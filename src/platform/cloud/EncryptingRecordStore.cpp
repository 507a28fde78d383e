/*
 * Wraps another record store so that record contents are sealed before they reach it and opened
 * after they leave it. Saves make two trips to a worker, one to seal what goes out and one to open
 * what the inner store answers; fetched pages make one. Each worker task holds its own reference
 * to the cipher and its own data, and the results come back through runOffMainThread. Calls that
 * carry no records go straight to the inner store.
 */
#include "platform/cloud/EncryptingRecordStore.h"

#include "platform/Log.h"
#include "platform/cloud/OffMainThread.h"

namespace sw {

namespace {

// Works on its own copy, so the caller's record stays readable. The record name and the field key
// go into the cipher with each value, and opened() has to pass the same pair.
CloudRecord sealed(const RecordCipher &cipher, CloudRecord record)
{
    for (auto it = record.encrypted.begin(); it != record.encrypted.end(); ++it) {
        // A null value stays null: it removes the field on save.
        if (!it.value().isNull())
            it.value() = cipher.encryptValue(it.value(), record.name, it.key());
    }
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it)
        it.value() = cipher.encryptBytes(it.value(), record.name, it.key());
    return record;
}

// Strict: one value that does not open makes the whole record unreadable. Lenient (records the
// server just saved for us): such values are left out, as an update may have kept older ones.
std::optional<CloudRecord> opened(const RecordCipher &cipher, CloudRecord record, bool strict,
                                  QStringList *skipped = nullptr)
{
    // Values and assets share this list. Opening goes on after a failure, so that the lenient case
    // knows all the keys it must leave out.
    QStringList unreadable;
    for (auto it = record.encrypted.begin(); it != record.encrypted.end(); ++it) {
        if (auto value = cipher.decryptValue(it.value(), record.name, it.key()))
            it.value() = *value;
        else
            unreadable.append(it.key());
    }
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it) {
        if (auto bytes = cipher.decryptBytes(it.value(), record.name, it.key()))
            it.value() = *bytes;
        else
            unreadable.append(it.key());
    }
    if (unreadable.isEmpty())
        return record;
    // A record is named once, however many of its values failed. Callers that pass no list, as for
    // conflicts, get just the empty result.
    if (strict) {
        if (skipped)
            skipped->append(record.name);
        return std::nullopt;
    }
    // The list does not tell which map a key came from, so it is removed from both; removing a key
    // that is not there does nothing.
    for (const QString &key : unreadable) {
        record.encrypted.remove(key);
        record.assets.remove(key);
    }
    return record;
}

} // namespace

// The cipher must not be null. The key identity is read through m_cipher because the parameter has
// been moved from by then, which also means m_cipher has to stay declared before m_keyIdentity.
EncryptingRecordStore::EncryptingRecordStore(std::unique_ptr<RecordStore> inner,
                                             std::shared_ptr<const RecordCipher> cipher,
                                             QObject *parent)
    : RecordStore(parent)
    , m_inner(std::move(inner))
    , m_cipher(std::move(cipher))
    , m_keyIdentity(m_cipher->keyIdentity())
{
    // Passes the inner store's signal on, so listeners need to know only this store.
    connect(m_inner.get(), &RecordStore::accountChanged, this, &RecordStore::accountChanged);
}

EncryptingRecordStore::~EncryptingRecordStore() = default;

void EncryptingRecordStore::accountStatus(std::function<void(CloudAccountStatus)> done)
{
    m_inner->accountStatus(std::move(done));
}

void EncryptingRecordStore::saveZone(const QString &zone,
                                     std::function<void(std::optional<CloudError>)> done)
{
    m_inner->saveZone(zone, std::move(done));
}

void EncryptingRecordStore::zoneIdentity(const QString &zone,
                                         std::function<void(ZoneIdentity)> done)
{
    m_inner->zoneIdentity(zone, std::move(done));
}

void EncryptingRecordStore::renewZoneMarker(const QString &zone, const QString &previous,
                                            std::function<void(std::optional<CloudError>)> done)
{
    m_inner->renewZoneMarker(zone, previous, std::move(done));
}

// Seals on a worker, saves through the inner store, then opens the answer on a worker before
// `done` gets it. The names in `deletes` are passed on as they are, since only values and assets
// are encrypted.
void EncryptingRecordStore::modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                                          const QStringList &deletes,
                                          std::function<void(RecordSaveOutcome)> done)
{
    // Images are sealed, and what comes back opened, on workers.
    runOffMainThread(
        this,
        [cipher = m_cipher, saves] {
            QList<CloudRecord> sealedSaves;
            sealedSaves.reserve(saves.size());
            // Keeps the order of the saves, one sealed record for each.
            for (const CloudRecord &record : saves)
                sealedSaves.append(sealed(*cipher, record));
            return sealedSaves;
        },
        [this, zone, deletes, done = std::move(done)](QList<CloudRecord> sealedSaves) {
            m_inner->modifyRecords(zone, sealedSaves, deletes,
                                   [this, cipher = m_cipher, done](RecordSaveOutcome outcome) {
                                       // The outcome still holds sealed records here: the ones
                                       // saved, and the server's versions in conflicts.
                                       runOffMainThread(
                                           this,
                                           [cipher, outcome = std::move(outcome)]() mutable {
                                               // Lenient opening has no path that returns nothing,
                                               // so the result can be dereferenced directly. Making
                                               // this call strict would break that.
                                               for (CloudRecord &record : outcome.saved)
                                                   record = *opened(*cipher, record, false);
                                               // When the server's version does not open,
                                               // serverRecord becomes empty but the failure stays
                                               // in the list, so the caller still learns that the
                                               // save did not go through.
                                               for (FailedRecordSave &failure : outcome.failed) {
                                                   if (failure.serverRecord)
                                                       failure.serverRecord = opened(
                                                           *cipher, *failure.serverRecord, true);
                                               }
                                               // A captured variable is not moved by a plain
                                               // return, so without std::move the outcome would be
                                               // copied.
                                               return std::move(outcome);
                                           },
                                           done);
                                   });
        });
}

// Opens the fetched records strictly: one bad value drops its record from the page, but not the
// page itself. A page where nothing opens still reaches `done`, with no records and all their
// names in unreadableNames.
void EncryptingRecordStore::fetchChanges(const QString &zone, const QString &token,
                                         std::function<void(FetchedRecordChanges)> done)
{
    // A page may hold megabytes of images: they are opened on a worker.
    m_inner->fetchChanges(
        zone, token,
        [this, cipher = m_cipher, done = std::move(done)](FetchedRecordChanges changes) {
            runOffMainThread(
                this,
                [cipher, changes = std::move(changes)]() mutable {
                    QList<CloudRecord> readable;
                    readable.reserve(changes.records.size());
                    QStringList skipped;
                    // std::as_const keeps the loop from detaching the shared list, which would
                    // copy it.
                    for (const CloudRecord &record : std::as_const(changes.records)) {
                        if (auto open = opened(*cipher, record, true, &skipped))
                            readable.append(std::move(*open));
                    }
                    changes.records = std::move(readable);
                    // Copied before the line below moves `skipped` away. The page needs the names
                    // for the caller, and the pair carries them to the log line.
                    changes.unreadableNames = skipped;
                    return std::make_pair(std::move(changes), std::move(skipped));
                },
                [done](std::pair<FetchedRecordChanges, QStringList> result) {
                    // One line for the page, however many it skipped.
                    const QStringList &skipped = result.second;
                    // The second form gives the count and one example, so 300 unreadable records
                    // still make a single short line.
                    if (skipped.size() == 1)
                        logLine(QStringLiteral("[Sync] Record %1 skipped: its encrypted values "
                                               "do not open with this passphrase (another "
                                               "passphrase, or changed on the server)")
                                    .arg(skipped.first()));
                    else if (skipped.size() > 1)
                        logLine(QStringLiteral("[Sync] %1 records skipped (%2 first): their "
                                               "encrypted values do not open with this "
                                               "passphrase (another passphrase, or changed on "
                                               "the server)")
                                    .arg(skipped.size())
                                    .arg(skipped.first()));
                    // `skipped` refers to the other half of the pair, so moving the page out does
                    // not touch it.
                    done(std::move(result.first));
                });
        });
}

void EncryptingRecordStore::waitForChanges(const QString &zone, const QString &token,
                                           std::function<void(bool)> done)
{
    // Passes on only a yes or no; the changes themselves come through fetchChanges, where they are
    // opened.
    m_inner->waitForChanges(zone, token, std::move(done));
}

void EncryptingRecordStore::readCheckpoint(const QString &zone, const QString &id,
                                           std::function<void(CheckpointRead)> done)
{
    m_inner->readCheckpoint(zone, id, std::move(done));
}

void EncryptingRecordStore::writeCheckpoint(const QString &zone, const QString &id,
                                            const QString &revision, const QString &value,
                                            const QString &writer,
                                            std::function<void(CheckpointWrite)> done)
{
    // The checkpoint's value and writer reach the inner store unencrypted, and readCheckpoint
    // returns them without opening anything. Whatever is put there must be fit for the server to
    // read.
    m_inner->writeCheckpoint(zone, id, revision, value, writer, std::move(done));
}

} // namespace sw
