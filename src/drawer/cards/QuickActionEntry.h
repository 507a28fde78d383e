#pragma once

#include "core/ClipboardItem.h"

#include <QList>
#include <QString>

#include <functional>

namespace sw {

// One quick action offered in an item's context menu: its title, the name of its system symbol
// and what choosing it does.
struct QuickActionEntry
{
    QString title;
    QString symbol;
    std::function<void()> perform;
};

// Supplies the quick actions of an item; installed by the shell, since the drawer does not link
// the quick actions. Main thread only.
using QuickActionsProvider = std::function<QList<QuickActionEntry>(const ClipboardItem &)>;

} // namespace sw
