#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QString>

#include <optional>

namespace sw {

// The one short message about the last quick action ("Copied!", "Invalid JSON"), shown by the
// quick-actions bar. The program keeps one for the whole process and gives it to everything that
// runs quick actions. Main thread only.
class QuickActionFeedback : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration displayTime{1500};

    explicit QuickActionFeedback(Scheduler &scheduler, QObject *parent = nullptr);

    const std::optional<QString> &message() const { return m_message; }
    // Sets the message on a later turn, then clears it after displayTime unless another text
    // has replaced it meanwhile. Showing the same text twice lets the first clearing end both.
    void show(const QString &text);

Q_SIGNALS:
    void messageChanged();

private:
    void setMessage(std::optional<QString> message);

    Scheduler &m_scheduler;
    std::optional<QString> m_message;
};

} // namespace sw
