#include "drawer/cards/MenuKeyEquivalents.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace sw {

void MenuKeyEquivalents::install(QMenu &menu)
{
    new MenuKeyEquivalents(menu);
}

MenuKeyEquivalents::MenuKeyEquivalents(QMenu &menu)
    : QObject(&menu)
    , m_menu(menu)
{
    watch(menu);
}

void MenuKeyEquivalents::watch(QMenu &menu)
{
    menu.installEventFilter(this);
    for (QAction *action : menu.actions()) {
        if (QMenu *sub = action->menu())
            watch(*sub);
    }
}

QAction *MenuKeyEquivalents::actionFor(const QKeyEvent &event) const
{
    Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    int key = event.key();
    // The keypad's Enter is Return to the eye.
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key)));
    for (QAction *action : m_menu.actions()) {
        if (action->isSeparator() || action->menu() || !action->isEnabled())
            continue;
        if (action->shortcuts().contains(pressed))
            return action;
    }
    return nullptr;
}

bool MenuKeyEquivalents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto &key = *static_cast<QKeyEvent *>(event);
    // Return and Space choose a highlighted entry, as in any menu; the keys act for the entries
    // that carry them while nothing is highlighted.
    const bool choosingKey =
        key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier;
    if (const auto *menu = qobject_cast<QMenu *>(watched);
        choosingKey && menu && menu->activeAction() &&
        (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space))
        return false;
    const QPointer<QAction> action = actionFor(key);
    if (!action)
        return false;
    event->accept();
    // Taken here, not by the shortcut map, so the menu closes before the entry acts.
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    // The open submenu first, then the menu.
    if (auto *submenu = qobject_cast<QMenu *>(watched); submenu && submenu != &m_menu)
        submenu->close();
    m_menu.close();
    if (action)
        action->trigger();
    return true;
}

} // namespace sw
