#include "platform/qt/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

namespace sw {

void KeychainSecretStore::read(const QString &key, const QObject *context,
                               std::function<void(Answer)> done)
{
    // The job deletes itself once it finishes; it has no parent, because deleting a job while
    // the keyring still works on it leaves the library a dangling pointer.
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job *finished) {
                         const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
                         Answer answer;
                         if (read->error() == QKeychain::NoError && !read->textData().isEmpty()) {
                             answer = {Outcome::Found, read->textData()};
                         } else if (read->error() == QKeychain::NoError ||
                                    read->error() == QKeychain::EntryNotFound) {
                             answer.outcome = Outcome::NotFound;
                         }
                         done(answer);
                     });
    job->start();
}

} // namespace sw
