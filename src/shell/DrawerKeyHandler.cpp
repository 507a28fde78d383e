/*
 * Turns the drawer's key presses and releases into commands on the open panel's NavigationState,
 * or into calls on the hooks. An event enters through handleKeyEvent, which keeps the Ctrl state
 * current and sends the rest to keyDown or keyUp. There the key becomes a Carbon code, and what no
 * shortcut claims ends in typeIntoSearch. A result of true means the key is consumed; false leaves
 * it to the focused widget. Space spans both directions: spaceDown and keyUp share m_hold, which
 * tells a tap from a hold.
 */
#include "shell/DrawerKeyHandler.h"

#include "core/ClipboardItem.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/KeyCodes.h"
#include "shell/DrawerHooks.h"
#include "ui/KeyEvents.h"
#include "ui/NavigationState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <utility>

namespace sw {

namespace {

using Command = NavigationState::Command;

// Ctrl+1 … Ctrl+9 pick the first nine cards, Ctrl+0 the tenth.
std::optional<int> cardIndexForDigitKey(quint32 code)
{
    constexpr std::pair<quint32, int> digits[] = {
        {CarbonKey::Digit1, 0}, {CarbonKey::Digit2, 1}, {CarbonKey::Digit3, 2},
        {CarbonKey::Digit4, 3}, {CarbonKey::Digit5, 4}, {CarbonKey::Digit6, 5},
        {CarbonKey::Digit7, 6}, {CarbonKey::Digit8, 7}, {CarbonKey::Digit9, 8},
        {CarbonKey::Digit0, 9},
    };
    for (const auto &[key, index] : digits) {
        if (key == code)
            return index;
    }
    // No digit: keyDown goes on to its other shortcuts.
    return std::nullopt;
}

// The keys the drawer names, by Qt key, for events that carry no native key code (synthetic
// events, a keyboard without a table).
std::optional<quint32> carbonKeyCodeForQtKey(int key)
{
    switch (key) {
    case Qt::Key_Z:
        return CarbonKey::Z;
    case Qt::Key_C:
        return CarbonKey::C;
    case Qt::Key_1:
        return CarbonKey::Digit1;
    case Qt::Key_2:
        return CarbonKey::Digit2;
    case Qt::Key_3:
        return CarbonKey::Digit3;
    case Qt::Key_4:
        return CarbonKey::Digit4;
    case Qt::Key_5:
        return CarbonKey::Digit5;
    case Qt::Key_6:
        return CarbonKey::Digit6;
    case Qt::Key_7:
        return CarbonKey::Digit7;
    case Qt::Key_8:
        return CarbonKey::Digit8;
    case Qt::Key_9:
        return CarbonKey::Digit9;
    case Qt::Key_0:
        return CarbonKey::Digit0;
    case Qt::Key_Return:
        return CarbonKey::Return;
    case Qt::Key_Slash:
        return CarbonKey::Slash;
    case Qt::Key_Space:
        return CarbonKey::Space;
    // Carbon calls the backspace key Delete and the forward-erasing key ForwardDelete, so the
    // names shift here.
    case Qt::Key_Backspace:
        return CarbonKey::Delete;
    case Qt::Key_Delete:
        return CarbonKey::ForwardDelete;
    case Qt::Key_Escape:
        return CarbonKey::Escape;
    case Qt::Key_Left:
        return CarbonKey::LeftArrow;
    case Qt::Key_Right:
        return CarbonKey::RightArrow;
    case Qt::Key_Down:
        return CarbonKey::DownArrow;
    case Qt::Key_Up:
        return CarbonKey::UpArrow;
    // A key without a code can still start a search: an A matches no shortcut in keyDown and
    // reaches typeIntoSearch with its text.
    default:
        return std::nullopt;
    }
}

} // namespace

// The panel is fetched through a function at each use, because every opening of the drawer makes a
// new one and there may be none.
DrawerKeyHandler::DrawerKeyHandler(const DrawerServices &services, const DrawerHooks &hooks,
                                   std::function<ContentPanel *()> panel,
                                   std::function<void()> hideDrawer)
    : m_services(services)
    , m_hooks(hooks)
    , m_panel(std::move(panel))
    , m_hideDrawer(std::move(hideDrawer))
    , m_hold(services.scheduler, services.clock,
             {[this]() -> NavigationState * {
                  ContentPanel *open = m_panel();
                  return open ? &open->navigationState() : nullptr;
              },
              [this] { editAfterHold(); }, [this] { togglePreview(); }})
{
}

bool DrawerKeyHandler::handleKeyEvent(const QKeyEvent &event, bool inKeyWindow)
{
    ContentPanel *panel = m_panel();
    if (!panel)
        return false;
    NavigationState &nav = panel->navigationState();
    // For the Ctrl key itself, press or release decides the state, so it does not matter whether
    // the platform already counts that key in the event's modifiers.
    const bool press = event.type() == QEvent::KeyPress;
    // Ctrl stands for the command key inside our windows.
    const bool commandHeld =
        event.key() == Qt::Key_Control ? press : event.modifiers().testFlag(Qt::ControlModifier);
    // This runs before the window check below, so letting go of Ctrl in another of the program's
    // windows still clears the state.
    if (commandHeld != nav.isCommandHeld())
        nav.setCommandHeld(commandHeld);
    if (isModifierKey(event.key()) || !inKeyWindow)
        return false;
    return press ? keyDown(*panel, event) : keyUp(event);
}

// The key's position is tried before its Qt key, so a shortcut stays on the same physical key when
// the layout changes.
std::optional<quint32> DrawerKeyHandler::carbonKeyCode(const QKeyEvent &event) const
{
    if (const auto code = carbonKeyCodeByPosition(event, m_services.keyboardLayout))
        return code;
    return carbonKeyCodeForQtKey(event.key());
}

// An empty hook counts as not editing.
bool DrawerKeyHandler::isPreviewEditing() const
{
    return m_hooks.isPreviewEditing && m_hooks.isPreviewEditing();
}

bool DrawerKeyHandler::keyDown(ContentPanel &panel, const QKeyEvent &event)
{
    // While a pinboard is being edited every key belongs to it, Escape and the Ctrl shortcuts
    // included.
    if (panel.isEditingPinboard())
        return false;
    NavigationState &nav = panel.navigationState();
    const auto code = carbonKeyCode(event);
    // Return and Space press a control reached by Tab, so they must not paste or open the preview.
    // An empty code equals neither.
    if ((code == CarbonKey::Return || code == CarbonKey::Space) && panel.isTabControlFocused())
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool command = mods.testFlag(Qt::ControlModifier);

    // The selected card's menu, as a secondary click opens it. A control reached by Tab keeps
    // the keys for its own menu.
    const bool menuKey =
        event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey && !panel.isTabControlFocused()) {
        if (auto *view = qobject_cast<ContentView *>(panel.contentWidget());
            view && !event.isAutoRepeat())
            view->openSelectedCardMenu();
        // Repeats are consumed too, but only the first press opens the menu.
        return true;
    }

    if (command && code) {
        if (const auto index = cardIndexForDigitKey(*code)) {
            // A digit past the last card is consumed without effect: with four cards, Ctrl+7 gives
            // index 6 and nothing is raised.
            if (*index < nav.itemCount()) {
                // The command carries no index, so the selection has to be set before it is
                // raised.
                nav.setSelectedIndex(*index);
                nav.raise(Command::SelectAndDismiss);
            }
            return true;
        }
        // In the search field or an edited preview, Ctrl+C is left for copying the text there.
        if (*code == CarbonKey::C && !panel.isSearchFieldFocused() && !isPreviewEditing()) {
            nav.raise(Command::CopyCurrent);
            return true;
        }
    }

    switch (code.value_or(~0u)) {
    case CarbonKey::Z:
        // A plain Z leaves the switch and is typed into the search like any other letter.
        if (!command)
            break;
        m_services.scheduler.post(this, [this] {
            if (m_services.clipboardManager)
                m_services.clipboardManager().undoDelete();
        });
        return true;
    case CarbonKey::Return:
        nav.raise(mods.testFlag(Qt::ShiftModifier) ? Command::PastePlainAndDismiss
                                                   : Command::SelectAndDismiss);
        return true;
    case CarbonKey::Slash:
        if (panel.isSearchFieldFocused())
            return false;
        // The code may come from the key's position, which on a German layout types a hyphen. Only
        // a key that really gives a slash opens the search.
        if (event.key() == Qt::Key_Slash || event.text() == QLatin1String("/")) {
            nav.raise(Command::FocusSearch);
            return true;
        }
        return false;
    case CarbonKey::Space:
        return spaceDown(panel, event);
    case CarbonKey::Delete:
    case CarbonKey::ForwardDelete:
        // During a search these keys edit the query. Clearing the flag makes Space a typed
        // character again in spaceDown.
        if (panel.isSearching()) {
            panel.setNavigatedFromSearch(false);
            return false;
        }
        if (isPreviewEditing())
            return false;
        // The panel is looked up again when the task runs, as the drawer may have gone by then.
        m_services.scheduler.post(this, [this] {
            if (ContentPanel *open = m_panel())
                open->navigationState().raise(Command::DeleteCurrent);
        });
        return true;
    case CarbonKey::Escape:
        // Posted because the last step of handleEscapeKey hides the drawer, which removes the
        // event filter this key is arriving through.
        m_services.scheduler.post(this, [this] { handleEscapeKey(); });
        return true;
    case CarbonKey::LeftArrow:
    case CarbonKey::RightArrow:
        if (command) {
            // A held key moves the pinboard once; its repeats are consumed.
            if (!event.isAutoRepeat())
                nav.raise(*code == CarbonKey::LeftArrow ? Command::MovePinboardLeft
                                                        : Command::MovePinboardRight);
            return true;
        }
        return arrow(panel, *code == CarbonKey::LeftArrow);
    case CarbonKey::UpArrow:
        return arrow(panel, true);
    case CarbonKey::DownArrow:
        return arrow(panel, false);
    default:
        break;
    }
    return typeIntoSearch(panel, event);
}

// Left and Up both step back, Right and Down both step forward. Leaving a search this way sets the
// flag that lets Space act on the selected card instead of typing a space.
bool DrawerKeyHandler::arrow(ContentPanel &panel, bool up)
{
    NavigationState &nav = panel.navigationState();
    if (panel.isSearching()) {
        nav.raise(Command::CloseSearch);
        panel.setNavigatedFromSearch(true);
    }
    up ? nav.moveUp() : nav.moveDown();
    return true;
}

// Letters and digits typed outside the search field start a search with them. Typed in the
// preview (which has the keyboard), they go to the drawer's field too, and the drawer takes the
// keyboard back.
bool DrawerKeyHandler::typeIntoSearch(ContentPanel &panel, const QKeyEvent &event)
{
    const bool drawerHasKeyboard = QGuiApplication::focusWindow() == panel.windowHandle();
    if (panel.isSearchFieldFocused()) {
        panel.setNavigatedFromSearch(false);
        QWidget *field = panel.focusWidget();
        // With the keyboard in the drawer, the event reaches the field by itself; sending a copy
        // as well would type the character twice.
        if (drawerHasKeyboard || !field)
            return false;
        QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                       event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                       event.isAutoRepeat(), event.count());
        // The copy goes straight to a widget, and the application's event filter looks only at
        // events for windows, so it does not come back here.
        QCoreApplication::sendEvent(field, &copy);
        panel.activateWindow();
        return true;
    }
    NavigationState &nav = panel.navigationState();
    const QString text = event.text();
    const bool plain =
        !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Shift is allowed, so Shift+A searches for a capital A, while Ctrl, Alt and Meta combinations
    // are left alone.
    if (!text.isEmpty() && text.front().isLetterOrNumber() && plain) {
        // Text is appended, so quick typing is not lost before the field has the focus: A then B
        // makes "a", then "ab". It is stored before the search is asked to open.
        nav.setPendingSearchText(nav.pendingSearchText() + text);
        if (!panel.isSearching())
            nav.raise(Command::FocusSearch);
        if (!drawerHasKeyboard)
            panel.activateWindow();
        return true;
    }
    return false;
}

// The order of the checks matters: a press that belongs to a running hold is taken first, then
// text input gets its spaces, and only then does Space act on the card.
bool DrawerKeyHandler::spaceDown(ContentPanel &panel, const QKeyEvent &event)
{
    if (m_hold.takeRepeatedPress(event.timestamp()))
        return true;
    if (isPreviewEditing())
        return false;
    if (panel.isSearching() && !panel.hasNavigatedFromSearch())
        return false;
    // Without this, holding Space on a card that has no hold action would flick the preview open
    // and shut.
    if (event.isAutoRepeat())
        return true;
    // Text and link cards wait to see whether the key is held, which opens the editor. Other cards
    // toggle the preview at once on the press.
    if (isSelectedItemHoldable(panel)) {
        m_hold.start();
        return true;
    }
    m_hold.keyWentDown();
    togglePreview();
    return true;
}

// False also when nothing is selected or the item is not in the history loaded so far; Space then
// toggles the preview directly.
bool DrawerKeyHandler::isSelectedItemHoldable(ContentPanel &panel) const
{
    const auto selected = panel.navigationState().selectedItemId();
    if (!selected || !m_services.clipboardManager)
        return false;
    // The selected card is one the drawer shows.
    for (const ClipboardItem &candidate : m_services.clipboardManager().historySoFar()) {
        if (candidate.id == *selected)
            return candidate.type == ClipboardItem::ClipboardType::Text ||
                   candidate.type == ClipboardItem::ClipboardType::Url;
    }
    return false;
}

// Only the release of Space matters, since it can end a hold. The event's timestamp and repeat
// flag go along so that m_hold can judge whether it is a real release.
bool DrawerKeyHandler::keyUp(const QKeyEvent &event)
{
    if (carbonKeyCode(event) != CarbonKey::Space)
        return false;
    return m_hold.release(event.isAutoRepeat(), event.timestamp());
}

void DrawerKeyHandler::togglePreview()
{
    ContentPanel *panel = m_panel();
    if (m_hooks.isPreviewVisible && m_hooks.isPreviewVisible()) {
        if (m_hooks.closePreview)
            m_hooks.closePreview();
        // The preview may have had the keyboard, so the drawer takes it back.
        panel->activateWindow();
        return;
    }
    panel->navigationState().raise(Command::ShowPreview);
}

// Each press undoes one layer: preview editing, then the search, then the preview, then the
// drawer. With a search and an unedited preview both open, the third Escape hides the drawer.
void DrawerKeyHandler::handleEscapeKey()
{
    ContentPanel *panel = m_panel();
    if (!panel)
        return;
    if (isPreviewEditing()) {
        if (m_hooks.cancelPreviewEditing)
            m_hooks.cancelPreviewEditing();
        return;
    }
    if (panel->isSearching()) {
        panel->navigationState().raise(Command::ClearAndCloseSearch);
        return;
    }
    if (m_hooks.isPreviewVisible && m_hooks.isPreviewVisible()) {
        if (m_hooks.closePreview)
            m_hooks.closePreview();
        panel->activateWindow();
        return;
    }
    m_hideDrawer();
}

// Unlike the other places that close the preview, this does not activate the drawer, which leaves
// the keyboard free for the editor.
void DrawerKeyHandler::editAfterHold()
{
    if (m_hooks.closePreview)
        m_hooks.closePreview();
    if (m_hooks.editSelectedItem)
        m_hooks.editSelectedItem();
}

} // namespace sw
