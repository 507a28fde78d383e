/*
 * Builds one menu row per quick action of a clipboard item; each row holds its action and its own
 * copy of the item, so choosing it needs nothing from this object.
 */
#include "quickactions/QuickActionsContextMenu.h"

#include "quickactions/QuickActions.h"

namespace sw {

QuickActionsContextMenu::QuickActionsContextMenu(QuickActions &actions, ClipboardItem item)
    : m_actions(&actions)
    , m_item(std::move(item))
{
}

QList<QuickActionsContextMenu::Row> QuickActionsContextMenu::rows() const
{
    QList<Row> rows;
    if (!m_actions)
        return rows;
    for (QuickAction &action : m_actions->actions(m_item)) {
        rows.append({action.title, action.icon,
                     [perform = std::move(action.action), item = m_item] { perform(item); }});
    }
    return rows;
}

} // namespace sw
