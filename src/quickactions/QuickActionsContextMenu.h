#pragma once

#include "core/ClipboardItem.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace sw {

class QuickActions;

// The "Quick Actions" submenu of a card's context menu: one row per quick action of the item.
// The drawer draws the menu from these rows (the shell hands them over, since the drawer does
// not link the quick actions); an item without actions gets no submenu. Feedback of a chosen
// row goes to the shared feedback object, which the menu does not show. Main thread only.
class QuickActionsContextMenu
{
public:
    struct Row
    {
        QString title;
        QString symbol;
        // Runs the action with the menu's item; does nothing once the quick actions are gone.
        std::function<void()> choose;
    };

    static QString title() { return QStringLiteral("Quick Actions"); }
    static QString symbol() { return QStringLiteral("bolt.fill"); }

    QuickActionsContextMenu(QuickActions &actions, ClipboardItem item);

    // The rows in action order; empty: no submenu.
    QList<Row> rows() const;

private:
    QPointer<QuickActions> m_actions;
    ClipboardItem m_item;
};

} // namespace sw
