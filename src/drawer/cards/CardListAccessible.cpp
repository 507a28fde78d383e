/*
 * Exposes the strip's items as accessible children, creating each child on first request and
 * registering it with Qt. The map from item id to registered interface id gives repeated requests
 * the same object. Lookups by index, point or focus all end in the same creating method, and a
 * list change prunes the children whose items are gone.
 */
#include "drawer/cards/CardListAccessible.h"

#include "drawer/cards/CardItemAccessible.h"
#include "drawer/cards/CardStrip.h"

namespace sw {

CardListAccessible::CardListAccessible(CardStrip *strip)
    : QAccessibleWidget(strip, QAccessible::List)
{
}

CardListAccessible::~CardListAccessible()
{
    // The registered children belong to Qt's accessibility cache, so they are deleted through it
    // by id, not with delete.
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

CardStrip *CardListAccessible::strip() const
{
    return static_cast<CardStrip *>(widget());
}

QAccessibleInterface *CardListAccessible::itemInterface(int index)
{
    const QList<ClipboardItem> &items = strip()->items();
    if (index < 0 || index >= items.size())
        return nullptr;
    const QUuid &id = items.at(index).id;
    if (const auto it = m_items.constFind(id); it != m_items.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *item = new CardItemAccessible(strip(), id);
    m_items.insert(id, QAccessible::registerAccessibleInterface(item));
    return item;
}

void CardListAccessible::itemsChanged()
{
    // Collected once, so each map entry needs one set lookup instead of a walk through the list.
    IdSet present;
    for (const ClipboardItem &item : strip()->items())
        present.insert(item.id);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        // Erasing returns the next entry, so the loop advances only in the branch that keeps one.
        it = m_items.erase(it);
    }
}

int CardListAccessible::childCount() const
{
    return int(strip()->items().size());
}

QAccessibleInterface *CardListAccessible::child(int index) const
{
    // The Qt interface is const here, but the first request for a child adds it to the map.
    return const_cast<CardListAccessible *>(this)->itemInterface(index);
}

int CardListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A null or foreign interface fails the cast and gives -1.
    const auto *item = dynamic_cast<const CardItemAccessible *>(child);
    return item ? item->index() : -1;
}

QAccessibleInterface *CardListAccessible::childAt(int x, int y) const
{
    const QPoint local = strip()->viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        const QRect rect = strip()->cardRect(i);
        // Cards run from left to right, so once one starts beyond the point no later card can
        // contain it. A point in a gap between cards ends here too.
        if (rect.left() > local.x())
            break;
        if (rect.contains(local))
            return child(i);
    }
    return nullptr;
}

QAccessibleInterface *CardListAccessible::focusChild() const
{
    if (!strip()->hasFocus())
        return nullptr;
    // With no selection, a negative index is out of range and yields null.
    return child(strip()->selectedIndex());
}

QAccessible::State CardListAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    return state;
}

} // namespace sw
