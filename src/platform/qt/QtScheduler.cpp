/*
 * Runs callbacks on the event loop of the thread that created it, and background tasks on a
 * private thread pool. Queued calls and timers hang on one context object, so deleting it ends
 * both. A delayed or repeating task is tied to its handle by a shared state, whose cancel hook
 * removes the timer.
 */
#include "platform/qt/QtScheduler.h"

#include <QThreadPool>
#include <QTimer>

namespace sw {

QtScheduler::QtScheduler()
    : m_context(new QObject)
{
}

QtScheduler::~QtScheduler()
{
    // Every task queued runs: one may be a save.
    waitForWorkers();
    // Goes after the wait, because a worker still running may post to the context.
    delete m_context;
}

void QtScheduler::waitForWorkers()
{
    m_pool.waitForDone();
}

void QtScheduler::post(Task task)
{
    QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

TaskHandle QtScheduler::after(Duration delay, Task task)
{
    auto state = std::make_shared<TaskHandle::State>();
    auto *timer = new QTimer(m_context);
    timer->setSingleShot(true);
    timer->setTimerType(delay.count() < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    // The cancel hook holds the timer weakly: the context may have destroyed it before the handle
    // is cancelled.
    QPointer<QTimer> guard(timer);
    state->onCancel = [guard] {
        if (guard)
            guard->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, m_context, [state, timer, task = std::move(task)] {
        state->finished = true;
        state->onCancel = nullptr;
        timer->deleteLater();
        if (!state->cancelled)
            task();
    });
    timer->start(delay);
    return TaskHandle(state);
}

TaskHandle QtScheduler::every(Duration interval, Task task)
{
    auto state = std::make_shared<TaskHandle::State>();
    auto *timer = new QTimer(m_context);
    timer->setTimerType(interval.count() < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QPointer<QTimer> guard(timer);
    state->onCancel = [guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
    QObject::connect(timer, &QTimer::timeout, m_context, [state, task = std::move(task)] {
        if (!state->cancelled)
            task();
    });
    timer->start(interval);
    return TaskHandle(state);
}

void QtScheduler::background(Task task)
{
    m_pool.start(std::move(task));
}

} // namespace sw
