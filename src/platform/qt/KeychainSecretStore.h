#pragma once

#include "platform/SecretStore.h"

namespace sw {

// The desktop keyring through QtKeychain (the Secret Service through libsecret, or KWallet),
// entries of the service "com.varnhollow.Stashwell"; never the library's plain-text fallback.
// Main thread only.
class KeychainSecretStore : public SecretStore
{
public:
    static QString service() { return QStringLiteral("com.varnhollow.Stashwell"); }

    void read(const QString &key, const QObject *context,
              std::function<void(Answer)> done) override;
};

} // namespace sw
