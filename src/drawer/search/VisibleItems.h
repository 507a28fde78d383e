#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/filters/FilterTag.h"
#include "drawer/search/ViewMode.h"
#include "drawer/search/VisibleItemsCache.h"

#include <QList>
#include <QString>

#include <optional>

namespace sw {

class Workspace;

// The list the drawer's card strip shows: the history, or the items of one pinboard, narrowed by
// the search text and then by the type filter. Main thread only.
class VisibleItems
{
public:
    VisibleItems() = delete;

    // What the list is computed from: the managers' current values and the drawer's choices.
    struct Inputs
    {
        QList<ClipboardItem> history;
        quint64 historyVersion = 0;
        QList<Pinboard> pinboards;
        ViewMode viewMode;
        QString searchText;
        FilterTag filter = FilterTag::All;
    };

    // The history searched with the search text, best first; as stored (newest first) when the
    // text is empty. A text of spaces is not empty, but the search then keeps the stored order.
    // With narrowing, see FuzzySearch::search().
    static QList<ClipboardItem> historyItems(const QList<ClipboardItem> &history,
                                             const QString &searchText,
                                             FuzzySearch::Narrowing *narrowing = nullptr);

    // The list before the type filter. A pinboard tab shows the history items that the pinboard
    // with the shown one's id holds now, in history order; a pinboard no longer in the list
    // shows what the captured copy holds.
    static QList<ClipboardItem> baseItems(const Inputs &inputs,
                                          FuzzySearch::Narrowing *narrowing = nullptr);

    // The visible list: the base list through the type filter. Touches nothing but its
    // arguments, so it may run on any thread; abandoned as FuzzySearch::search() is.
    static std::optional<QList<ClipboardItem>> listFor(const Inputs &inputs,
                                                       FuzzySearch::Narrowing *narrowing,
                                                       const FuzzySearch::Cancelled &cancelled);

    // What the memo learnt that holds for a search of the list of `key`: its narrowing when
    // that is the list it searched, else nothing.
    static FuzzySearch::Narrowing narrowingFor(const VisibleItemsCache &cache,
                                               const VisibleItemsCache::Key &key);

    // The visible list, from the cache when nothing in its key changed. The key holds the
    // history's version, not its items: a change that does not raise the version shows only
    // after some key field changes.
    static QList<ClipboardItem> visibleItems(VisibleItemsCache &cache, const Inputs &inputs);

    static VisibleItemsCache::Key keyFor(const Inputs &inputs);

    // The item at selectedIndex, or none when the index is outside the list.
    static std::optional<ClipboardItem> selectedItem(const QList<ClipboardItem> &visibleItems,
                                                     int selectedIndex);

    // The name of the application a paste would land in: the frontmost one's name; empty when
    // there is none, when it is this program, or when it has no name. Read before the drawer
    // takes focus, once per drawer.
    static QString currentPasteTargetName(const Workspace &workspace);
};

} // namespace sw
