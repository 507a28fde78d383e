#pragma once

#include "core/ClipboardItem.h"
#include "drawer/search/FuzzySearch.h"
#include "drawer/search/VisibleItems.h"
#include "drawer/search/VisibleItemsCache.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sw {

class Scheduler;

// Computes the drawer's visible list on a worker, so that the main thread takes keys while a
// long list is searched. One search at a time: starting one, or cancel(), abandons the one
// under way at once (its threads stop before their next item) and drops its result.
//
// What it assumes: the inputs are values (the history list is implicitly shared, and a change
// to it makes a new list, never an edit of the one searched), as is the narrowing, which goes
// in with the search and comes back with its result. A search cut short hands no list back,
// but what it learnt of the items it got to goes to the next search of the same list when its
// query holds the cut one's: the next search waits (briefly) for the cut one to stop and
// starts from there, so keys typed faster than a search still add up. The caller checks a
// result against what the drawer shows now (the key) before keeping it.
//
// Main thread only; the result comes on a later turn through the scheduler.
class BackgroundSearch : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        // What the list was computed from.
        VisibleItemsCache::Key key;
        QList<ClipboardItem> items;
        // What the search learnt, for the next search of the same list.
        FuzzySearch::Narrowing narrowing;
    };
    using Done = std::function<void(Result)>;

    explicit BackgroundSearch(Scheduler &scheduler, QObject *parent = nullptr);
    ~BackgroundSearch() override;

    // Abandons the search under way, if any, and searches `inputs` with `narrowing`; `done`
    // gets the result on a later turn unless another search or cancel() comes first.
    void start(const VisibleItems::Inputs &inputs, FuzzySearch::Narrowing narrowing, Done done);
    void cancel();

    // The key of the search under way; none when no result is awaited.
    const std::optional<VisibleItemsCache::Key> &pendingKey() const { return m_pendingKey; }

private:
    struct Handover;

    Scheduler &m_scheduler;
    // What the last search started learnt, once it ended or was cut short.
    std::shared_ptr<Handover> m_last;
    // Set when the search under way is superseded; each search has its own.
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::optional<VisibleItemsCache::Key> m_pendingKey;
};

} // namespace sw
