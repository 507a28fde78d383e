#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace sw {

// A cancellable handle to delayed or repeating work. Copies share the same work;
// an empty handle is inactive. Cancelling is idempotent.
class TaskHandle
{
public:
    struct State
    {
        bool cancelled = false;
        bool finished = false;
        std::function<void()> onCancel;
    };

    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    void cancel();
    bool isActive() const { return m_state && !m_state->cancelled && !m_state->finished; }

private:
    std::shared_ptr<State> m_state;
};

// The main queue and its timers. Everything that waits (debounce, undo window, poll, "next turn")
// goes through this seam so tests can run on virtual time.
// post() and background() are safe from any thread; after() and every() are main thread only.
class Scheduler
{
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;

    // Runs the task on a later turn of the main queue.
    virtual void post(Task task) = 0;
    // Runs the task once on the main queue after the delay.
    virtual TaskHandle after(Duration delay, Task task) = 0;
    // Runs the task on the main queue every interval until cancelled.
    virtual TaskHandle every(Duration interval, Task task) = 0;
    // Runs the task on a worker thread; it hands results back with post().
    virtual void background(Task task) = 0;

    // The same, guarded by a receiver: the task is dropped when `context` is destroyed before
    // its turn. Call from the thread that owns `context` (the guard is taken there).
    void post(const QObject *context, Task task);
    TaskHandle after(Duration delay, const QObject *context, Task task);
    TaskHandle every(Duration interval, const QObject *context, Task task);

    // Runs `work` on a worker thread, then `done(result)` on a later main-queue turn unless
    // `context` is gone by then. `work` must not touch `context`. Call on the main thread.
    template <typename Work, typename Done>
    void background(Work work, const QObject *context, Done done);
};

template <typename Work, typename Done>
void Scheduler::background(Work work, const QObject *context, Done done)
{
    QPointer<const QObject> guard(context);
    background([this, guard, work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
            work();
            post([guard, done = std::move(done)]() mutable {
                if (guard)
                    done();
            });
        } else {
            auto result = work();
            post([guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard)
                    done(std::move(result));
            });
        }
    });
}

} // namespace sw
