#pragma once

#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/memory/TestingOnly.h"

#include <QMutex>
#include <deque>
#include <optional>
#include <vector>

namespace sw {

// Virtual time for tests: nothing runs until the test calls runPending() or advance().
// background() runs inline, so work handed back with post() is queued for the next turn; a test
// that acts while such work is under way holds it (holdBackground) and runs it later.
class ManualScheduler : public Scheduler, public Clock
{
public:
    explicit ManualScheduler(QDateTime start = QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC));

    using Scheduler::after;
    using Scheduler::background;
    using Scheduler::every;
    using Scheduler::post;

    void post(Task task) override;
    TaskHandle after(Duration delay, Task task) override;
    TaskHandle every(Duration interval, Task task) override;
    void background(Task task) override;

    QDateTime now() const override;

    // Runs posted tasks (and tasks they post) until none is left; timers do not move.
    void runPending();
    // Moves virtual time forward, firing due timers in order and running posted work after each.
    void advance(Duration by);
    // The program was stopped for `by` (a debugger, a suspended session): time moves on with
    // nothing running, then every timer that came due meanwhile fires at once, late, in order.
    // Posted work waits for the next runPending() or advance(), as events that queued up would.
    void stop(Duration by);
    // How many timers are waiting.
    int pendingTimers() const;
    // While held, background tasks wait for runBackground() instead of running at once.
    void holdBackground(bool hold);
    // Runs the held background tasks (and those they hand over) in order; answers how many ran.
    int runBackground();

private:
    struct Timer
    {
        qint64 due;
        qint64 interval; // 0 for one-shot
        quint64 order;
        Task task;
        std::shared_ptr<TaskHandle::State> state;
    };

    // Takes off the earliest timer due by `upTo` (a repeating one rescheduled) and moves the
    // time to it; none when no timer is due. After a stop (`late`) the time stays where it is and
    // a repeating timer fires once for all the turns it missed.
    std::optional<Task> takeDue(qint64 upTo, bool late);

    mutable QMutex m_mutex;
    std::deque<Task> m_posted;
    std::deque<Task> m_background;
    bool m_holdBackground = false;
    std::vector<Timer> m_timers;
    qint64 m_nowMs = 0;
    quint64 m_order = 0;
    QDateTime m_start;
};

} // namespace sw
