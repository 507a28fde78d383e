#pragma once

#include "platform/Scheduler.h"
#include "platform/cloud/CouchAccount.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace sw {

class SecretStore;

// Completes an account read from the account file with its secrets: the password and the
// passphrase each come from the keyring entry when the keyring holds one ("sync-password",
// "sync-passphrase"), else from the file's "password" / "passphrase". A keyring that is missing,
// fails, or does not answer within KeyringWait counts as holding nothing. Logs where each
// secret came from (never the secret). Main thread only.
class CouchSecretLookup : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds KeyringWait{10'000};
    static QString passwordKey() { return QStringLiteral("sync-password"); }
    static QString passphraseKey() { return QStringLiteral("sync-passphrase"); }

    // `done` runs once on a later turn with the completed account, unless `context` is gone by
    // then. A null keyring counts as missing.
    static void start(SecretStore *keyring, Scheduler &scheduler, const CouchAccount &fromFile,
                      QObject *context, std::function<void(CouchAccount)> done);

private:
    CouchSecretLookup(const CouchAccount &fromFile, std::function<void(CouchAccount)> done,
                      QObject *parent);
    void answered(bool isPassword, const QString &secret);
    void finish();

    CouchAccount m_account;
    std::function<void(CouchAccount)> m_done;
    QString m_fromKeyring[2];
    int m_waiting = 2;
    bool m_finished = false;
    TaskHandle m_timeout;
};

} // namespace sw
