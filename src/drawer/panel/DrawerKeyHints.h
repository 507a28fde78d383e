#pragma once

#include "ui/KeyHint.h"

#include <QList>
#include <QString>

#include <optional>

namespace sw {

// The keys the drawer's hint bar lists: three while searching; otherwise the browsing keys, with
// Delete reading "Unpin" on a pinboard tab and the pinboard keys only when a pinboard exists.
QList<KeyHint> drawerKeyHints(bool searching, bool pinboardShown, bool hasPinboards);

// The bar's text at the right end: "Type to search" while the search field is closed.
std::optional<QString> drawerKeyHintsTrailing(bool searching);

} // namespace sw
