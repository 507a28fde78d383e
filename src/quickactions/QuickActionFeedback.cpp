/*
 * Shows a message for a limited time by scheduling both its setting and its clearing, and
 * announces each change.
 */
#include "quickactions/QuickActionFeedback.h"

namespace sw {

QuickActionFeedback::QuickActionFeedback(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void QuickActionFeedback::show(const QString &text)
{
    m_scheduler.post(this, [this, text] {
        setMessage(text);
        m_scheduler.after(displayTime, this, [this, text] {
            // A timer started for an older, different text leaves the newer one standing.
            if (m_message == text)
                setMessage(std::nullopt);
        });
    });
}

void QuickActionFeedback::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

} // namespace sw
