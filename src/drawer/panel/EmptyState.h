#pragma once

#include "drawer/filters/FilterTag.h"

#include <QString>

namespace sw {

// What the drawer says when nothing is visible, and why: a symbol, a title and a hint.
struct EmptyState
{
    QString symbol;
    QString title;
    QString hint;

    // The first reason that holds decides: a query without hits, then a filter other than All,
    // then an empty pinboard tab, then the empty history (paused when capture is off).
    static EmptyState forDrawer(const QString &query, FilterTag filter, bool pinboardShown,
                                bool monitorClipboard);

    friend bool operator==(const EmptyState &, const EmptyState &) = default;
};

} // namespace sw
