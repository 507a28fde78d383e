#pragma once

#include "platform/cloud/CouchAccount.h"

#include <QString>

#include <optional>

namespace sw {

// Reads the sync account from "sync-account.json" in the configuration folder:
// {"server": "https://…", "username": "…", "password": "…", "passphrase": "…",
//  "databasePrefix": "…", "caCertificate": "/path/to/server.pem"}. The password and the
// passphrase are optional here (the keyring holds them first), but the file may hold them, so
// one that the group or others may read is refused. Every refusal is logged (never with a
// secret).
class CouchAccountFile
{
public:
    static QString fileName() { return QStringLiteral("sync-account.json"); }

    // Nothing when the file is missing, refused or unreadable.
    static std::optional<CouchAccount> load(const QString &path);
};

} // namespace sw
