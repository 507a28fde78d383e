#pragma once

#include "shell/SpaceHoldGesture.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace sw {

class ContentPanel;
struct DrawerHooks;
struct DrawerServices;

// The drawer's key table while it is open. Keys are recognised by their Carbon position (by the
// Qt key for events without one) and become NavigationState commands: Ctrl+digit picks a card,
// Return pastes, the arrows move, typing searches, Delete deletes, Ctrl+Z undoes, Space previews
// or, held on a text or link card, opens the editor, the Menu key and Shift+F10 open the
// selected card's menu, and Escape steps back (editing, search, preview, then the drawer). Ctrl
// stands for the command key. Main thread only.
class DrawerKeyHandler : public QObject
{
    Q_OBJECT
public:
    // The services and hooks belong to the drawer controller and must outlive the handler.
    // `panel` gives the open drawer (null when none), `hideDrawer` closes it.
    DrawerKeyHandler(const DrawerServices &services, const DrawerHooks &hooks,
                     std::function<ContentPanel *()> panel, std::function<void()> hideDrawer);

    // A key press or release while a drawer is open; returns whether it is taken. Only keys
    // for the drawer's own window (or the preview) are acted on; modifiers never are.
    bool handleKeyEvent(const QKeyEvent &event, bool inKeyWindow);

    SpaceHoldGesture &hold() { return m_hold; }
    const SpaceHoldGesture &hold() const { return m_hold; }

private:
    bool keyDown(ContentPanel &panel, const QKeyEvent &event);
    bool keyUp(const QKeyEvent &event);
    bool spaceDown(ContentPanel &panel, const QKeyEvent &event);
    bool arrow(ContentPanel &panel, bool up);
    bool typeIntoSearch(ContentPanel &panel, const QKeyEvent &event);
    std::optional<quint32> carbonKeyCode(const QKeyEvent &event) const;
    bool isPreviewEditing() const;
    bool isSelectedItemHoldable(ContentPanel &panel) const;
    void togglePreview();
    void handleEscapeKey();
    void editAfterHold();

    const DrawerServices &m_services;
    const DrawerHooks &m_hooks;
    std::function<ContentPanel *()> m_panel;
    std::function<void()> m_hideDrawer;
    SpaceHoldGesture m_hold;
};

} // namespace sw
