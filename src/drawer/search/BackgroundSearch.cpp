#include "drawer/search/BackgroundSearch.h"

#include "platform/Scheduler.h"

namespace sw {

BackgroundSearch::BackgroundSearch(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

BackgroundSearch::~BackgroundSearch()
{
    // The worker holds nothing of ours: it stops at its next item and its result is dropped.
    cancel();
}

void BackgroundSearch::start(const VisibleItems::Inputs &inputs, FuzzySearch::Narrowing narrowing,
                             Done done)
{
    cancel();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_cancelled = cancelled;
    m_pendingKey = VisibleItems::keyFor(inputs);
    m_scheduler.background(
        [inputs, narrowing = std::move(narrowing), cancelled,
         key = *m_pendingKey]() mutable -> std::optional<Result> {
            const FuzzySearch::Cancelled stop = [&cancelled] {
                return cancelled->load(std::memory_order_relaxed);
            };
            std::optional<QList<ClipboardItem>> items =
                VisibleItems::listFor(inputs, &narrowing, stop);
            if (!items)
                return std::nullopt;
            return Result{std::move(key), std::move(*items), std::move(narrowing)};
        },
        this,
        [this, cancelled, done = std::move(done)](std::optional<Result> result) {
            // A search superseded after it ended is dropped here.
            if (!result || cancelled->load())
                return;
            m_cancelled.reset();
            m_pendingKey.reset();
            done(std::move(*result));
        });
}

void BackgroundSearch::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    m_pendingKey.reset();
}

} // namespace sw
