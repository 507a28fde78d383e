#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>

namespace sw {

// Scheduler on the Qt event loop of the thread that created it (the GUI thread).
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

private:
    QObject *m_context;
};

} // namespace sw
