#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/cards/QuickActionEntry.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace sw {

// The content of a card's context menu, built from the card's fields each time the menu is
// requested. Every entry only forwards to its callback; an absent callback keeps its entry, which
// then does nothing. Pin toggles read the pinboards as passed in: the next build shows the new
// state. Main thread only.
struct ItemContextMenu
{
    ClipboardItem item;
    QString currentAppName;
    QList<Pinboard> pinboards;
    std::function<void()> onSelect;
    std::function<void()> onCopy;
    std::function<void()> onPasteAsPlainText;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::function<void()> onPreview;
    std::function<void(const Pinboard &)> onPinTo;
    std::function<void(const Pinboard &)> onUnpinFrom;
    // The item's quick actions; absent or empty adds no "Quick Actions" submenu.
    QuickActionsProvider quickActions;

    static QString noPinboardsText();

    // Appends the entries to `menu`. The actions keep copies of the callbacks, so the record
    // may go away while the menu is open. Each labelled action carries its symbol's name in the
    // "symbolName" property; the key shown beside a text follows a tab in the action's text.
    void fill(QMenu &menu) const;

private:
    void addPinMenu(QMenu &menu) const;
    void addQuickActions(QMenu &menu) const;
};

} // namespace sw
