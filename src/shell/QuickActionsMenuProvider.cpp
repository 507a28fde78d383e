/*
 * Builds an item's quick action entries afresh on each call, moving each row's action into its
 * entry, so the list reflects the actions at that moment; it is empty once they are gone.
 */
#include "shell/QuickActionsMenuProvider.h"

#include "quickactions/QuickActions.h"
#include "quickactions/QuickActionsContextMenu.h"

#include <QPointer>

namespace sw {

QuickActionsProvider makeQuickActionsProvider(QuickActions &quickActions)
{
    return [actions = QPointer<QuickActions>(&quickActions)](const ClipboardItem &item) {
        QList<QuickActionEntry> entries;
        if (!actions)
            return entries;
        for (QuickActionsContextMenu::Row &row : QuickActionsContextMenu(*actions, item).rows())
            entries.append({row.title, row.symbol, std::move(row.choose)});
        return entries;
    };
}

} // namespace sw
