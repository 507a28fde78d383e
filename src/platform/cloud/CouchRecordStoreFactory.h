#pragma once

#include "platform/cloud/RecordStore.h"

#include <QString>

#include <memory>

namespace sw {

class RecordCipher;
class Scheduler;
class SecretStore;

struct CouchRecordStoreFactoryServices
{
    // Holds "sync-account.json".
    QString configDir;
    // The zone whose database name salts the key derivation.
    QString zone;
    // Null: no keyring; the secrets come from the account file.
    SecretStore *keyring = nullptr;
    Scheduler &scheduler;
};

// Makes the sync server's client each time sync starts: reads the account file anew, then (on
// later turns) its secrets from the keyring or the file and the encryption key, derived on a
// worker and kept for the next start while the passphrase and database stay the same. Requests
// wait meanwhile. Without a usable account or without a passphrase the client answers "no
// account" (the settings read "Sign in to CouchDB to sync"), so nothing is ever sent without
// encryption. Main thread only.
class CouchRecordStoreFactory
{
public:
    explicit CouchRecordStoreFactory(const CouchRecordStoreFactoryServices &services);
    ~CouchRecordStoreFactory();

    std::unique_ptr<RecordStore> make();

private:
    struct KeyCache;

    CouchRecordStoreFactoryServices m_services;
    std::shared_ptr<KeyCache> m_keys;
};

} // namespace sw
