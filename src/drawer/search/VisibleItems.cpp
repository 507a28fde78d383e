/*
 * Builds the drawer's list in stages: choose the history or a pinboard's items, search them, then
 * apply the type filter. The stages pass along a narrowing, which carries what one search learnt
 * to the next, and an optional result that is empty when a search was abandoned. visibleItems()
 * puts a one-entry cache in front of these stages, while listFor() runs them without it and can be
 * cancelled.
 */
#include "drawer/search/VisibleItems.h"

#include "drawer/search/FuzzySearch.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace sw {

QList<ClipboardItem> VisibleItems::historyItems(const QList<ClipboardItem> &history,
                                                const QString &searchText,
                                                FuzzySearch::Narrowing *narrowing)
{
    if (searchText.isEmpty())
        return history;
    return FuzzySearch::search(searchText, history, narrowing);
}

namespace {

std::optional<QList<ClipboardItem>> searched(const QString &searchText,
                                             const QList<ClipboardItem> &items,
                                             FuzzySearch::Narrowing *narrowing,
                                             const FuzzySearch::Cancelled &cancelled)
{
    // An empty text bypasses the search, so the narrowing stays as it was and cancellation is not
    // consulted.
    if (searchText.isEmpty())
        return items;
    return FuzzySearch::search(searchText, items, narrowing, cancelled);
}

std::optional<QList<ClipboardItem>> baseList(const VisibleItems::Inputs &inputs,
                                             FuzzySearch::Narrowing *narrowing,
                                             const FuzzySearch::Cancelled &cancelled)
{
    if (inputs.viewMode.isClipboard())
        return searched(inputs.searchText, inputs.history, narrowing, cancelled);

    const Pinboard &captured = *inputs.viewMode.pinboard;
    // Matching by id rather than by whole value lets a pinboard edited since its tab was chosen
    // show its present contents.
    const auto current = std::find_if(inputs.pinboards.cbegin(), inputs.pinboards.cend(),
                                      [&](const Pinboard &p) { return p.id == captured.id; });
    const Pinboard &shown = current != inputs.pinboards.cend() ? *current : captured;
    return searched(inputs.searchText, itemsInPinboard(shown, inputs.history), narrowing,
                    cancelled);
}

} // namespace

QList<ClipboardItem> VisibleItems::baseItems(const Inputs &inputs,
                                             FuzzySearch::Narrowing *narrowing)
{
    // The dereference relies on a search without a cancel callback running to its end; an
    // abandoned one would leave nothing to dereference.
    return *baseList(inputs, narrowing, {});
}

std::optional<QList<ClipboardItem>> VisibleItems::listFor(const Inputs &inputs,
                                                          FuzzySearch::Narrowing *narrowing,
                                                          const FuzzySearch::Cancelled &cancelled)
{
    std::optional<QList<ClipboardItem>> items = baseList(inputs, narrowing, cancelled);
    // An abandoned search passes through as an empty optional, which callers must keep apart from
    // an empty list, meaning that nothing matched. Removal keeps the order the search gave.
    if (items && inputs.filter != FilterTag::All) {
        items->removeIf([filter = inputs.filter](const ClipboardItem &item) {
            return !filterAccepts(filter, item);
        });
    }
    return items;
}

FuzzySearch::Narrowing VisibleItems::narrowingFor(const VisibleItemsCache &cache,
                                                  const VisibleItemsCache::Key &key)
{
    // The query and filter are left out on purpose, since neither changes which items get
    // searched. Going from "ab" to "abc" at history version 7 keeps the narrowing; a move to
    // version 8 discards it.
    const bool sameList = cache.key && cache.key->historyVersion == key.historyVersion &&
                          cache.key->pinboardId == key.pinboardId &&
                          cache.key->pinboards == key.pinboards;
    return sameList ? cache.narrowing : FuzzySearch::Narrowing();
}

VisibleItemsCache::Key VisibleItems::keyFor(const Inputs &inputs)
{
    VisibleItemsCache::Key key;
    key.historyVersion = inputs.historyVersion;
    key.query = inputs.searchText;
    key.filter = inputs.filter;
    if (inputs.viewMode.pinboard)
        key.pinboardId = inputs.viewMode.pinboard->id;
    // The whole list enters the key, so an edit to any pinboard causes a recomputation, even in
    // clipboard mode.
    key.pinboards = inputs.pinboards;
    return key;
}

QList<ClipboardItem> VisibleItems::visibleItems(VisibleItemsCache &cache, const Inputs &inputs)
{
    VisibleItemsCache::Key key = keyFor(inputs);
    // A new cache has no key, and an empty optional equals no key, so the first call computes the
    // list.
    if (cache.key == key)
        return cache.items;

    // What the last search learnt holds for the list it searched only.
    cache.narrowing = narrowingFor(cache, key);
    QList<ClipboardItem> items = *listFor(inputs, &cache.narrowing, {});
    // Stored after narrowingFor() has compared the old key with the new one. Storing it earlier
    // would make every list look like the one last searched and carry over a narrowing that does
    // not apply.
    cache.key = std::move(key);
    cache.items = items;
    return items;
}

std::optional<ClipboardItem> VisibleItems::selectedItem(const QList<ClipboardItem> &visibleItems,
                                                        int selectedIndex)
{
    // With three items, indexes 0 to 2 give an item, while -1 and 3 give none. An empty list gives
    // none for any index.
    if (selectedIndex < 0 || selectedIndex >= visibleItems.size())
        return std::nullopt;
    return visibleItems.at(selectedIndex);
}

QString VisibleItems::currentPasteTargetName(const Workspace &workspace)
{
    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    if (!front)
        return {};
    // Our own identifier is always present, so an application without one is never us.
    if (front->bundleIdentifier == Workspace::OwnBundleIdentifier)
        return {};
    return front->localizedName;
}

} // namespace sw
