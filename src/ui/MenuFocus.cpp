/*
 * Opens a menu with an entry active and keeps screen readers informed of it. An event filter on
 * the menu reacts to Show in two steps: a queued call picks the entry, and a connection to the
 * application's focus window changes tells the active entry again until Hide. Separately, an
 * accessibility factory describes entries that open a submenu, with the popup's state and an
 * action to show or hide it. Both parts hold their menu through QPointer, because it can be
 * deleted before a late call arrives.
 */
#include "ui/MenuFocus.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>

namespace sw {

namespace {

class FirstEntryOnShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Null when the watched object is not a menu; in the queued call below, also null if the
        // menu was deleted meanwhile.
        QPointer<QMenu> menu(qobject_cast<QMenu *>(watched));
        if (event->type() == QEvent::Show) {
            // After Qt's own popup code, which sets the entry under the pointer or none.
            QMetaObject::invokeMethod(
                this,
                [menu] {
                    // By now the menu may be hidden again, or the pointer or a key may have picked
                    // an entry, which must stay.
                    if (!menu || !menu->isVisible() || menu->activeAction())
                        return;
                    if (QAction *first = firstMenuEntry(*menu))
                        menu->setActiveAction(first);
                },
                Qt::QueuedConnection);
            // The window under the menu is told active again once the menu holds the keyboard
            // (after the entry, on X11), and a screen reader then reads that window: the entry
            // is told again after it.
            QObject::disconnect(m_windowChanges);
            // The previous connection is dropped first, so two Shows without a Hide between them
            // still leave one and each change is told once.
            m_windowChanges = connect(qApp, &QGuiApplication::focusWindowChanged, this, [menu] {
                if (menu && menu->isVisible() && menu->activeAction())
                    tellEntry(*menu, menu->activeAction());
            });
        } else if (event->type() == QEvent::Hide) {
            QObject::disconnect(m_windowChanges);
        }
        return false;
    }

private:
    static void tellEntry(QMenu &menu, QAction *entry)
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleEvent focus(&menu, QAccessible::Focus);
        // The child number is the position in actions(), separators and hidden entries included:
        // behind a separator at 0, the first entry is child 1.
        focus.setChild(int(menu.actions().indexOf(entry)));
        QAccessible::updateAccessibility(&focus);
    }

    QMetaObject::Connection m_windowChanges;
};

// An entry that opens a submenu: Qt's menu item, with the popup it opens told.
class SubmenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SubmenuEntryAccessible(QMenu *owner, QAction *action)
        : m_owner(owner)
        , m_action(action)
    {
    }

    // Each pointer turns null when its object is deleted. Methods such as rect() and state() use
    // them unchecked, so this must hold before they are called.
    bool isValid() const override { return m_owner && m_action; }
    QObject *object() const override { return m_action; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_owner.data());
    }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && m_action->menu()
                   ? QAccessible::queryAccessibleInterface(m_action->menu())
                   : nullptr;
    }
    int childCount() const override { return m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == m_action->menu() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        QString name = m_action->text();
        name.remove(QLatin1Char('&'));
        return name;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // actionGeometry() is relative to the menu, but rect() reports screen coordinates: an
        // entry at (0, 24) in a menu at (100, 200) gives (100, 224).
        QRect rect = m_owner->actionGeometry(m_action);
        return rect.translated(m_owner->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_owner->isVisible() || !m_action->isVisible();
        s.focusable = true;
        s.focused = m_owner->activeAction() == m_action;
        s.disabled = !m_action->isEnabled();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = m_action->menu() && m_action->menu()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() || !m_action->isEnabled())
            return;
        // The one action works as a toggle: a showing submenu is hidden, otherwise the entry
        // becomes the active one of its menu.
        if (m_action->menu() && m_action->menu()->isVisible())
            m_action->menu()->hide();
        else
            m_owner->setActiveAction(m_action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QMenu> m_owner;
    QPointer<QAction> m_action;
};

// Null passes the object on to Qt's other ways of finding an interface, so entries without a
// submenu keep their usual one.
QAccessibleInterface *submenuEntryFactory(const QString &key, QObject *object)
{
    if (key != QLatin1String("QAction"))
        return nullptr;
    auto *action = qobject_cast<QAction *>(object);
    if (!action || !action->menu())
        return nullptr;
    for (QObject *owner : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return new SubmenuEntryAccessible(menu, action);
    }
    return nullptr;
}

} // namespace

// Enabled wins over position: of a separator, a disabled Paste and an enabled Copy, Copy is
// returned; with Copy disabled too, Paste is.
QAction *firstMenuEntry(const QMenu &menu)
{
    QAction *first = nullptr;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (action->isEnabled())
            return action;
        if (!first)
            first = action;
    }
    return first;
}

void activateFirstEntryWhenShown(QMenu *menu)
{
    // A static initialiser runs once per process, so further menus do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(submenuEntryFactory);
        return true;
    }();
    Q_UNUSED(installed);
    menu->installEventFilter(new FirstEntryOnShow(menu));
}

} // namespace sw
