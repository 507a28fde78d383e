/*
 * Collects two secrets from keyring reads that race a timer, then hands over one merged account.
 * Each answer fills its slot and lowers a counter; the last answer, the timer, or a posted turn
 * when there is no keyring leads to finish(), where the first arrival wins. The lookup is a child
 * of the caller's context and deletes itself once finished.
 */
#include "platform/cloud/CouchSecretLookup.h"

#include "platform/Log.h"
#include "platform/SecretStore.h"

namespace sw {

namespace {

QString source(bool fromKeyring, const QString &value)
{
    if (fromKeyring)
        return QStringLiteral("the keyring");
    return value.isEmpty() ? QStringLiteral("nowhere") : QStringLiteral("sync-account.json");
}

} // namespace

CouchSecretLookup::CouchSecretLookup(const CouchAccount &fromFile,
                                     std::function<void(CouchAccount)> done, QObject *parent)
    : QObject(parent)
    , m_account(fromFile)
    , m_done(std::move(done))
{
}

void CouchSecretLookup::start(SecretStore *keyring, Scheduler &scheduler,
                              const CouchAccount &fromFile, QObject *context,
                              std::function<void(CouchAccount)> done)
{
    auto *lookup = new CouchSecretLookup(fromFile, std::move(done), context);
    if (!keyring) {
        lookup->m_waiting = 0;
        // Posted rather than called, so `done` does not run inside start() and the caller can
        // finish its own setup first.
        scheduler.post(lookup, [lookup] { lookup->finish(); });
        return;
    }
    lookup->m_timeout = scheduler.after(KeyringWait, lookup, [lookup] {
        logLine(QStringLiteral("[Sync] The keyring did not answer; using sync-account.json"));
        lookup->finish();
    });
    for (const bool isPassword : {true, false}) {
        keyring->read(isPassword ? passwordKey() : passphraseKey(), lookup,
                      [lookup, isPassword](const SecretStore::Answer &answer) {
                          // An entry not found or a failed read is passed on as an empty secret:
                          // it still counts as an answer, so the lookup need not wait for the
                          // timer.
                          lookup->answered(isPassword, answer.outcome == SecretStore::Outcome::Found
                                                           ? answer.secret
                                                           : QString());
                      });
    }
}

void CouchSecretLookup::answered(bool isPassword, const QString &secret)
{
    // Slot 0 is the password and slot 1 the passphrase; finish() reads them in the same order.
    m_fromKeyring[isPassword ? 0 : 1] = secret;
    if (--m_waiting == 0)
        finish();
}

void CouchSecretLookup::finish()
{
    // After a time-out the object lives until deleteLater() takes effect, and a late answer can
    // still bring the counter to zero in that time.
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.cancel();
    const bool passwordFromKeyring = !m_fromKeyring[0].isEmpty();
    const bool passphraseFromKeyring = !m_fromKeyring[1].isEmpty();
    if (passwordFromKeyring)
        m_account.password = m_fromKeyring[0];
    if (passphraseFromKeyring)
        m_account.passphrase = m_fromKeyring[1];
    logLine(QStringLiteral("[Sync] Password from %1, passphrase from %2")
                .arg(source(passwordFromKeyring, m_account.password),
                     source(passphraseFromKeyring, m_account.passphrase)));
    // Moved into locals so that the call needs nothing from this object, even if `done` destroys
    // the context and the lookup with it.
    const auto done = std::move(m_done);
    const CouchAccount account = std::move(m_account);
    deleteLater();
    done(account);
}

} // namespace sw
