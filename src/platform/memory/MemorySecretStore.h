#pragma once

#include "platform/Scheduler.h"
#include "platform/SecretStore.h"
#include "platform/memory/TestingOnly.h"

#include <QHash>
#include <QStringList>

namespace sw {

// A keyring in memory: entries by key, or a keyring that is missing or never answers. Answers
// on a later scheduler turn.
class MemorySecretStore : public SecretStore
{
public:
    enum class Mode { Answers, Unavailable, NeverAnswers };

    explicit MemorySecretStore(Scheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }

    Mode mode = Mode::Answers;
    QHash<QString, QString> entries;
    QStringList reads;

    void read(const QString &key, const QObject *context, std::function<void(Answer)> done) override
    {
        reads.append(key);
        if (mode == Mode::NeverAnswers)
            return;
        Answer answer;
        if (mode == Mode::Answers) {
            const auto it = entries.constFind(key);
            answer = it == entries.constEnd() ? Answer{Outcome::NotFound, {}}
                                              : Answer{Outcome::Found, *it};
        }
        m_scheduler.post(context, [done = std::move(done), answer] { done(answer); });
    }

private:
    Scheduler &m_scheduler;
};

} // namespace sw
