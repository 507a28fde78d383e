#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace sw {

// Runs `work` on the global thread pool, then `done(result)` on a later turn of the main thread
// unless `context` is gone by then. `work` must not touch `context`. Call on the main thread.
template <typename Work, typename Done>
void runOffMainThread(const QObject *context, Work work, Done done)
{
    QPointer<const QObject> guard(context);
    // Shared, so the pool's copy of the task stays cheap whatever the captures hold.
    auto task = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    QThreadPool::globalInstance()->start([guard, task] {
        auto result = std::make_shared<decltype(task->first())>(task->first());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, task, result] {
                if (guard)
                    task->second(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace sw
