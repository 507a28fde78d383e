#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace sw {

// The user's keyring (the Secret Service on a desktop), holding secrets under the application's
// identifier. Main thread only.
class SecretStore
{
public:
    enum class Outcome { Found, NotFound, Unavailable };
    struct Answer
    {
        Outcome outcome = Outcome::Unavailable;
        QString secret;
    };

    virtual ~SecretStore() = default;

    // Never blocks: `done` runs on a later main-thread turn, unless `context` is gone by then.
    // A keyring that hangs (locked, waiting for the user) may never answer: callers keep their
    // own time limit.
    virtual void read(const QString &key, const QObject *context,
                      std::function<void(Answer)> done) = 0;
};

} // namespace sw
