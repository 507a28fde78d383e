/*
 * Builds the sync client in stages, so the caller gets a store at once while the secrets and the
 * key are still on their way. The account file is read first and decides whether there is anything
 * to wait for; after that the secret lookup's callback takes over, reuses the cached key or has
 * one derived on a worker, and hands the pending store its real client, an encrypting store over
 * the CouchDB one. The key cache is shared between the factory and those callbacks.
 */
#include "platform/cloud/CouchRecordStoreFactory.h"

#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/cloud/CouchAccountFile.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/cloud/CouchSecretLookup.h"
#include "platform/cloud/EncryptingRecordStore.h"
#include "platform/cloud/PendingRecordStore.h"
#include "platform/cloud/RecordCipher.h"
#include "platform/cloud/UnconfiguredRecordStore.h"

#include <QCryptographicHash>
#include <QDir>

namespace sw {

// Holds one key at a time. Shared ownership lets a derivation that ends after the factory is gone
// still write its result here.
struct CouchRecordStoreFactory::KeyCache
{
    // A digest of the database name and passphrase the key was derived from.
    QByteArray source;
    std::shared_ptr<const RecordCipher> cipher;
};

namespace {

QByteArray keySource(const QString &database, const QString &passphrase)
{
    // The zero byte keeps the two parts apart: without it, database "ab" with passphrase "c" and
    // database "a" with passphrase "bc" would give the same digest, and a key made for one would
    // be reused for the other.
    return QCryptographicHash::hash(database.toUtf8() + '\0' + passphrase.toUtf8(),
                                    QCryptographicHash::Sha256);
}

} // namespace

CouchRecordStoreFactory::CouchRecordStoreFactory(const CouchRecordStoreFactoryServices &services)
    : m_services(services)
    , m_keys(std::make_shared<KeyCache>())
{
}

CouchRecordStoreFactory::~CouchRecordStoreFactory() = default;

std::unique_ptr<RecordStore> CouchRecordStoreFactory::make()
{
    const auto account =
        CouchAccountFile::load(QDir(m_services.configDir).filePath(CouchAccountFile::fileName()));
    if (!account)
        return std::make_unique<UnconfiguredRecordStore>();
    auto pending = std::make_unique<PendingRecordStore>(account->identity());
    // The return below moves the ownership, not the object, so this pointer stays good for the
    // callbacks as long as the caller keeps the store.
    PendingRecordStore *store = pending.get();
    Scheduler &scheduler = m_services.scheduler;
    CouchSecretLookup::start(
        m_services.keyring, scheduler, *account, store,
        [store, &scheduler, keys = m_keys, zone = m_services.zone](CouchAccount complete) {
            if (complete.passphrase.isEmpty()) {
                logLine(QStringLiteral(
                    "[Sync] No encryption passphrase (keyring entry \"sync-passphrase\" or "
                    "\"passphrase\" in sync-account.json): sync stays off"));
                store->setStore(std::make_unique<UnconfiguredRecordStore>());
                return;
            }
            // Taken out before `connect` copies the account, so the CouchDB client is built from
            // an account without the passphrase.
            const QString passphrase = std::exchange(complete.passphrase, {});
            const QString database = complete.databaseName(zone);
            const QByteArray source = keySource(database, passphrase);
            auto connect = [store, &scheduler,
                            complete](std::shared_ptr<const RecordCipher> cipher) {
                store->setStore(std::make_unique<EncryptingRecordStore>(
                    std::make_unique<CouchDatabase>(complete, scheduler), std::move(cipher)));
            };
            if (keys->cipher && keys->source == source) {
                connect(keys->cipher);
                return;
            }
            scheduler.background(
                [passphrase, database] {
                    return RecordCipher::fromPassphrase(passphrase, database);
                },
                store,
                [store, keys, source, connect](std::shared_ptr<const RecordCipher> cipher) {
                    // Returning before the cache is written leaves an earlier key in place, and
                    // the next start tries the derivation again.
                    if (!cipher) {
                        logLine(QStringLiteral("[Sync] The encryption key could not be derived "
                                               "(not enough memory): sync stays off"));
                        store->setStore(std::make_unique<UnconfiguredRecordStore>());
                        return;
                    }
                    *keys = {source, cipher};
                    // The cache has taken its own reference by now, so this one can be moved.
                    connect(std::move(cipher));
                });
        });
    return pending;
}

} // namespace sw
