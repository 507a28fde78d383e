#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/filters/FilterTag.h"
#include "drawer/search/FuzzySearch.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// The one-entry memo of the drawer's visible list. The drawer keeps one for as long as it is
// open (a new drawer starts empty) and hands it to VisibleItems::visibleItems(), which refills
// it in place. Not copyable, so the memo cannot be split by accident. Main thread only.
struct VisibleItemsCache
{
    // What the list was computed from. The history enters only by its version counter, so a
    // comparison never walks the history; pinboards are compared element by element.
    struct Key
    {
        quint64 historyVersion = 0;
        // The search text as typed, not trimmed.
        QString query;
        FilterTag filter = FilterTag::All;
        // The shown pinboard's id; absent in clipboard mode.
        std::optional<QUuid> pinboardId;
        QList<Pinboard> pinboards;

        friend bool operator==(const Key &, const Key &) = default;
    };

    VisibleItemsCache() = default;
    Q_DISABLE_COPY_MOVE(VisibleItemsCache)

    std::optional<Key> key;
    QList<ClipboardItem> items;
    // What the last search learnt, for the next search of the same list (same history version,
    // pinboard and pinboards in the key).
    FuzzySearch::Narrowing narrowing;
};

} // namespace sw
