/*
 * Presents one card to assistive technology by item id rather than by position. Each query first
 * turns the id into a current index through the strip, then asks the strip for the text, rectangle
 * or state at that index. The strip is held by a guarded pointer, so once it is destroyed the
 * index is -1 and queries give empty or invalid answers.
 */
#include "drawer/cards/CardItemAccessible.h"

#include "drawer/cards/CardStrip.h"
#include "drawer/cards/CardTexts.h"

#include <QWidget>

namespace sw {

CardItemAccessible::CardItemAccessible(CardStrip *strip, const QUuid &itemId)
    : m_strip(strip)
    , m_itemId(itemId)
{
}

int CardItemAccessible::index() const
{
    if (!m_strip)
        return -1;
    // The last position is passed along as a hint and replaced by the new result, which is why the
    // field is mutable.
    m_indexHint = m_strip->indexOfItem(m_itemId, m_indexHint);
    return m_indexHint;
}

bool CardItemAccessible::isValid() const
{
    return index() >= 0;
}

QWindow *CardItemAccessible::window() const
{
    return m_strip ? m_strip->window()->windowHandle() : nullptr;
}

QAccessibleInterface *CardItemAccessible::parent() const
{
    return m_strip ? QAccessible::queryAccessibleInterface(m_strip.data()) : nullptr;
}

QString CardItemAccessible::text(QAccessible::Text t) const
{
    const int at = index();
    if (at < 0)
        return {};
    switch (t) {
    case QAccessible::Name:
        return m_strip->accessibleItemText(at);
    case QAccessible::Description:
        return CardTexts::accessibilityHint();
    default:
        return {};
    }
}

QRect CardItemAccessible::rect() const
{
    const int at = index();
    if (at < 0)
        return {};
    const QRect local = m_strip->cardRect(at);
    // The card's rectangle is in viewport coordinates; only its corner needs mapping to the
    // screen, the size stays.
    return QRect(m_strip->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State CardItemAccessible::state() const
{
    QAccessible::State state;
    const int at = index();
    if (at < 0) {
        // Returned early, as the strip may be gone and must not be touched below.
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    const bool selected = at == m_strip->selectedIndex();
    state.selected = selected;
    state.focused = selected && m_strip->hasFocus();
    // A hidden strip makes the card invisible; a card scrolled out of a visible strip is merely
    // offscreen. At most one of the two is set.
    if (!m_strip->isVisible())
        state.invisible = true;
    else if (!m_strip->viewport()->rect().intersects(m_strip->cardRect(at)))
        state.offscreen = true;
    return state;
}

void *CardItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the action interface is the second base class, so its address differs from
    // that of this, and a void pointer cannot be adjusted later.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList CardItemAccessible::actionNames() const
{
    return {pressAction(), showMenuAction(), setFocusAction()};
}

void CardItemAccessible::doAction(const QString &actionName)
{
    // Looked up at the moment of the action, so it hits the same item even if the list moved since
    // the names were read.
    const int at = index();
    if (at < 0)
        return;
    if (actionName == pressAction())
        m_strip->activateCard(at);
    else if (actionName == showMenuAction())
        m_strip->openCardMenu(at);
    else if (actionName == setFocusAction())
        m_strip->selectCard(at);
}

QStringList CardItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Return")};
    if (actionName == showMenuAction())
        return {QStringLiteral("Shift+F10")};
    return {};
}

} // namespace sw
