/*
 * Cancels delayed work through state that handle copies share, and builds the receiver-guarded
 * overloads by wrapping the task and passing it on to the unguarded ones.
 */
#include "platform/Scheduler.h"

namespace sw {

void TaskHandle::cancel()
{
    if (!m_state || m_state->cancelled)
        return;
    m_state->cancelled = true;
    if (m_state->onCancel) {
        // Moved out and cleared before the call, so a callback that comes back to this state does
        // not destroy the function while it runs.
        auto onCancel = std::move(m_state->onCancel);
        m_state->onCancel = nullptr;
        onCancel();
    }
}

namespace {

Scheduler::Task guarded(const QObject *context, Scheduler::Task task)
{
    return [guard = QPointer<const QObject>(context), task = std::move(task)] {
        if (guard)
            task();
    };
}

} // namespace

void Scheduler::post(const QObject *context, Task task)
{
    post(guarded(context, std::move(task)));
}

TaskHandle Scheduler::after(Duration delay, const QObject *context, Task task)
{
    return after(delay, guarded(context, std::move(task)));
}

TaskHandle Scheduler::every(Duration interval, const QObject *context, Task task)
{
    return every(interval, guarded(context, std::move(task)));
}

} // namespace sw
