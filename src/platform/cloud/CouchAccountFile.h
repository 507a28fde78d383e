#pragma once

#include "platform/cloud/CouchAccount.h"

#include <QString>

#include <optional>

namespace sw {

// Reads the sync account from "sync-account.json" in the configuration folder:
// {"server": "https://…", "username": "…", "password": "…", "databasePrefix": "…",
//  "caCertificate": "/path/to/server.pem"}. The file holds a password, so one that the group
// or others may read is refused. Every refusal is logged (never with the password).
class CouchAccountFile
{
public:
    static QString fileName() { return QStringLiteral("sync-account.json"); }

    // Nothing when the file is missing, refused or unreadable.
    static std::optional<CouchAccount> load(const QString &path);
};

} // namespace sw
