#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace sw {

// Scheduler on the Qt event loop of the thread that created it (the GUI thread). Background
// tasks run on a pool of its own, which it waits for as it goes: a task still running hands its
// result back through the scheduler, which must outlive it.
class QtScheduler : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;

    using Scheduler::after;
    using Scheduler::background;
    using Scheduler::every;
    using Scheduler::post;

    void post(Task task) override;
    TaskHandle after(Duration delay, Task task) override;
    TaskHandle every(Duration interval, Task task) override;
    void background(Task task) override;

    // Returns once every background task queued so far has run; the program calls it before
    // tearing down what those tasks work on.
    void waitForWorkers();

private:
    QObject *m_context;
    QThreadPool m_pool;
};

} // namespace sw
