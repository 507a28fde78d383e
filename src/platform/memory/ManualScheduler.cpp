/*
 * Keeps time as milliseconds since the start and moves it only in advance() and stop(). Tasks wait
 * in the posted queue, the held background queue or the timer list. The runners take one out under
 * the mutex and call it after unlocking, since a task may itself post, schedule or read the time,
 * which would deadlock on this non-recursive mutex.
 */
#include "platform/memory/ManualScheduler.h"

#include <algorithm>

namespace sw {

ManualScheduler::ManualScheduler(QDateTime start)
    : m_start(std::move(start))
{
}

void ManualScheduler::post(Task task)
{
    QMutexLocker lock(&m_mutex);
    m_posted.push_back(std::move(task));
}

TaskHandle ManualScheduler::after(Duration delay, Task task)
{
    auto state = std::make_shared<TaskHandle::State>();
    QMutexLocker lock(&m_mutex);
    // A negative delay counts as 0. Such a timer is due at once but still waits for advance() or
    // stop(), as runPending() does not look at timers.
    m_timers.push_back(
        {m_nowMs + std::max<qint64>(0, delay.count()), 0, m_order++, std::move(task), state});
    return TaskHandle(state);
}

TaskHandle ManualScheduler::every(Duration interval, Task task)
{
    auto state = std::make_shared<TaskHandle::State>();
    // At least 1 ms, because an interval of 0 marks a one-shot, and a repeating timer that never
    // moved on would keep advance() looping.
    const qint64 step = std::max<qint64>(1, interval.count());
    QMutexLocker lock(&m_mutex);
    m_timers.push_back({m_nowMs + step, step, m_order++, std::move(task), state});
    return TaskHandle(state);
}

void ManualScheduler::background(Task task)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_holdBackground) {
            m_background.push_back(std::move(task));
            return;
        }
    }
    task();
}

void ManualScheduler::holdBackground(bool hold)
{
    QMutexLocker lock(&m_mutex);
    m_holdBackground = hold;
}

int ManualScheduler::runBackground()
{
    int ran = 0;
    for (;;) {
        Task task;
        {
            QMutexLocker lock(&m_mutex);
            if (m_background.empty())
                return ran;
            task = std::move(m_background.front());
            m_background.pop_front();
        }
        task();
        ++ran;
    }
}

QDateTime ManualScheduler::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_start.addMSecs(m_nowMs);
}

void ManualScheduler::runPending()
{
    for (;;) {
        Task task;
        {
            QMutexLocker lock(&m_mutex);
            if (m_posted.empty())
                return;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        task();
    }
}

std::optional<ManualScheduler::Task> ManualScheduler::takeDue(qint64 upTo, bool late)
{
    QMutexLocker lock(&m_mutex);
    // Dropped on each look, so a timer cancelled by a task that ran earlier in the same advance()
    // does not fire.
    std::erase_if(m_timers, [](const Timer &t) { return t.state->cancelled; });
    auto next =
        std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    if (next == m_timers.end() || next->due > upTo)
        return std::nullopt;
    if (!late)
        m_nowMs = next->due;
    Task task = next->task;
    if (next->interval > 0) {
        // With an interval of 10 and a timer due at 10, the next due time is 20. After a stop
        // until 35 it is 45, which is past `upTo`, so the timer fires only once.
        next->due = (late ? upTo : next->due) + next->interval;
        // A fresh number puts it behind timers already waiting for the same moment.
        next->order = m_order++;
    } else {
        next->state->finished = true;
        m_timers.erase(next);
    }
    return task;
}

void ManualScheduler::advance(Duration by)
{
    runPending();
    qint64 target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_nowMs + by.count();
    }
    // Timers set by these tasks count too: in advance(10) from 0, a task at 4 that asks for 3 more
    // runs at 7.
    while (std::optional<Task> task = takeDue(target, false)) {
        (*task)();
        runPending();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_nowMs = target;
    }
    runPending();
}

void ManualScheduler::stop(Duration by)
{
    qint64 resumed;
    {
        QMutexLocker lock(&m_mutex);
        m_nowMs += by.count();
        resumed = m_nowMs;
    }
    while (std::optional<Task> task = takeDue(resumed, true))
        (*task)();
}

int ManualScheduler::pendingTimers() const
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const Timer &t) { return !t.state->cancelled; }));
}

} // namespace sw
