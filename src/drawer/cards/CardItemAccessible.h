#pragma once

#include <QAccessible>
#include <QPointer>
#include <QUuid>

namespace sw {

class CardStrip;

// One card of the strip for a screen reader: a list item named by what the card shows (kind,
// summary, detected kinds, age, count), described by what activating it does ("Pastes this
// clip"), selectable and focusable, selected while it is the drawer's selection and focused
// while it is and the strip has the keyboard. Its actions are the card's: "Press" pastes it
// like a click, "ShowMenu" opens its menu, "SetFocus" selects it. Found again by its item id
// whenever asked, so it follows its item through the list and is invalid once the item left.
// Main thread only.
class CardItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CardItemAccessible(CardStrip *strip, const QUuid &itemId);

    const QUuid &itemId() const { return m_itemId; }
    // Where the item is in the strip's list now, -1 once it left.
    int index() const;

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPointer<CardStrip> m_strip;
    QUuid m_itemId;
    // Where the item was last found: looked at first.
    mutable int m_indexHint = 0;
};

} // namespace sw
