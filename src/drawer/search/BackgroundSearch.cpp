#include "drawer/search/BackgroundSearch.h"

#include "platform/Scheduler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sw {

namespace {

// A search cut short stops before its next item; this bounds the wait for one whose thread has
// not even started (a busy pool), after which the next search starts without what it learnt.
constexpr std::chrono::milliseconds LongestHandoverWait{250};

bool sameList(const VisibleItemsCache::Key &a, const VisibleItemsCache::Key &b)
{
    return a.historyVersion == b.historyVersion && a.pinboardId == b.pinboardId &&
           a.pinboards == b.pinboards;
}

} // namespace

struct BackgroundSearch::Handover
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    VisibleItemsCache::Key key;
    FuzzySearch::Narrowing narrowing;

    void end(const VisibleItemsCache::Key &searched, FuzzySearch::Narrowing learnt)
    {
        {
            const std::lock_guard lock(mutex);
            key = searched;
            narrowing = std::move(learnt);
            done = true;
        }
        ended.notify_all();
    }

    // What it learnt, where that serves a search of `inputs`; none otherwise or when it has not
    // ended within the wait.
    std::optional<FuzzySearch::Narrowing> learntFor(const VisibleItems::Inputs &inputs,
                                                    const VisibleItemsCache::Key &searched)
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, LongestHandoverWait, [this] { return done; }))
            return std::nullopt;
        if (!sameList(key, searched) ||
            !FuzzySearch::narrowingApplies(narrowing, inputs.searchText,
                                           qsizetype(narrowing.absent.size())))
            return std::nullopt;
        return narrowing;
    }
};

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
    std::shared_ptr<Handover> previous = std::exchange(m_last, std::make_shared<Handover>());
    m_scheduler.background(
        [inputs, narrowing = std::move(narrowing), cancelled, previous, own = m_last,
         key = *m_pendingKey]() mutable -> std::optional<Result> {
            // The search this one superseded learnt more than the last whole one, whose
            // narrowing it started from.
            if (previous) {
                if (std::optional<FuzzySearch::Narrowing> learnt = previous->learntFor(inputs, key))
                    narrowing = std::move(*learnt);
                previous.reset();
            }
            const FuzzySearch::Cancelled stop = [&cancelled] {
                return cancelled->load(std::memory_order_relaxed);
            };
            std::optional<QList<ClipboardItem>> items =
                VisibleItems::listFor(inputs, &narrowing, stop);
            own->end(key, narrowing);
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
