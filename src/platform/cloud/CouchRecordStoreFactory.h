#pragma once

#include "platform/cloud/RecordStore.h"

#include <QString>

#include <memory>

namespace sw {

// The sync server's client for the account in configDir's "sync-account.json", read anew at
// each start of sync; without a usable account, a store that answers "no account".
std::unique_ptr<RecordStore> makeCouchRecordStore(const QString &configDir);

} // namespace sw
