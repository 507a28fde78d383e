#pragma once

#include "platform/IdKey.h"

#include <QAccessibleWidget>
#include <QUuid>

namespace sw {

class CardStrip;

// The card strip as a screen reader sees it: a list named by the strip's accessible name, with
// one item for every item of the list, built or not (CardItemAccessible; the strip builds only
// the cards on screen). The card widgets themselves are not exposed: each card is one element,
// its children hidden. Items are made as a screen reader asks for them and kept by item id, so
// an item keeps its identity while the list changes around it; those whose item left the list
// go at the next change. Made by Qt through the factory the strip installs. Main thread only.
class CardListAccessible : public QAccessibleWidget
{
public:
    explicit CardListAccessible(CardStrip *strip);
    ~CardListAccessible() override;

    // The interface of the item at the index, made when first asked for; null out of range.
    QAccessibleInterface *itemInterface(int index);
    // The list changed: items no longer in it are forgotten.
    void itemsChanged();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::State state() const override;

private:
    CardStrip *strip() const;

    IdHash<QAccessible::Id> m_items;
};

} // namespace sw
