#include "shell/DrawerController.h"

#include "core/ClipboardItem.h"
#include "core/ClipboardManager.h"
#include "drawer/drag/CardDragSession.h"
#include "drawer/drag/DragState.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/Clock.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "platform/Workspace.h"
#include "ui/NavigationState.h"
#include "ui/OwnedWindow.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace sw {

namespace {

using Command = NavigationState::Command;

// Carbon positions of the digit keys, for Ctrl+digit.
std::optional<int> digitForKeyCode(quint32 code)
{
    switch (code) {
    case 18:
        return 1;
    case 19:
        return 2;
    case 20:
        return 3;
    case 21:
        return 4;
    case 23:
        return 5;
    case 22:
        return 6;
    case 26:
        return 7;
    case 28:
        return 8;
    case 25:
        return 9;
    case 29:
        return 0;
    default:
        return std::nullopt;
    }
}

// The keys the drawer names, by Qt key, for events that carry no native key code (synthetic
// events, a keyboard without a table).
std::optional<quint32> carbonKeyCodeForQtKey(int key)
{
    switch (key) {
    case Qt::Key_Z:
        return 6;
    case Qt::Key_C:
        return CarbonKey::C;
    case Qt::Key_1:
        return 18;
    case Qt::Key_2:
        return 19;
    case Qt::Key_3:
        return 20;
    case Qt::Key_4:
        return 21;
    case Qt::Key_5:
        return 23;
    case Qt::Key_6:
        return 22;
    case Qt::Key_7:
        return 26;
    case Qt::Key_8:
        return 28;
    case Qt::Key_9:
        return 25;
    case Qt::Key_0:
        return 29;
    case Qt::Key_Return:
        return CarbonKey::Return;
    case Qt::Key_Slash:
        return 44;
    case Qt::Key_Space:
        return CarbonKey::Space;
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
    default:
        return std::nullopt;
    }
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

bool isShowingWindow(const QPointer<QWidget> &widget, const QWindow *window)
{
    return widget && widget->isVisible() && isOwnedWindow(widget, window);
}

bool listHolds(const QList<QPointer<QWidget>> &widgets, const QWindow *window)
{
    return window && std::any_of(widgets.begin(), widgets.end(),
                                 [window](const auto &w) { return isOwnedWindow(w, window); });
}

qint64 msecs(const Clock &clock)
{
    return clock.now().toMSecsSinceEpoch();
}

} // namespace

DrawerController::DrawerController(DrawerServices services, DrawerHooks hooks, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
{
}

DrawerController::~DrawerController()
{
    removeDrawerMonitors();
    m_pasteWait.cancel();
    if (m_slidingOut != m_panel)
        delete m_slidingOut.data();
    delete m_panel.data();
}

void DrawerController::notifyOnboarding()
{
    if (m_hooks.isWelcomeVisible && m_hooks.isWelcomeVisible())
        Q_EMIT onboardingHotkeyPressed();
}

void DrawerController::toggleDrawer()
{
    notifyOnboarding();
    if (m_panel && m_panel->isVisible())
        hideDrawer(false);
    else
        showDrawer();
}

QScreen *DrawerController::drawerScreen() const
{
    if (m_hooks.screen)
        return m_hooks.screen();
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void DrawerController::readPasteTarget(const ContentPanel *previous)
{
    if (!m_services.activeWindow)
        return;
    const auto active = m_services.activeWindow->activeWindow();
    // A drawer opened while the last one slides out: the user still came from the same window.
    if (active && previous && previous->windowHandle() &&
        ActiveWindow::WindowId(previous->windowHandle()->winId()) == *active)
        return;
    m_pasteTarget = active;
    m_pasteTargetName.clear();
    if (m_services.workspace) {
        if (const auto front = m_services.workspace->frontmostApplication())
            m_pasteTargetName = front->localizedName;
    }
}

void DrawerController::showDrawer()
{
    notifyOnboarding();
    const QPointer<ContentPanel> previous = m_panel;
    hideDrawer(false);
    m_pasteWait.cancel();
    readPasteTarget(previous);
    if (m_hooks.fetchRemoteChanges)
        m_hooks.fetchRemoteChanges();

    ClipboardManager *clipboard =
        m_services.clipboardManager ? &m_services.clipboardManager() : nullptr;
    auto *panel = new ContentPanel(clipboard, m_services.pinboardManager, m_services.settings,
                                   m_services.scheduler, m_services.clock);
    if (m_hooks.makeContent) {
        if (QWidget *content = m_hooks.makeContent(*panel))
            panel->setContentWidget(content);
    }
    QPointer<DrawerController> self(this);
    panel->setKeyCompanions([self]() -> QList<QWidget *> {
        if (!self)
            return {};
        const DrawerCompanions c = self->companions();
        return {c.pasteStack.data(), c.preview.data(), c.settings.data()};
    });
    connect(panel, &ContentPanel::dismissRequested, this,
            [this](bool paste) { hideDrawer(paste); });
    m_panel = panel;
    panel->setupAndShow(drawerScreen());

    removeDrawerMonitors();
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
    m_resignObserver =
        connect(panel, &ContentPanel::resignedKey, this, &DrawerController::windowDidResignKey);
    Q_EMIT drawerShown();
}

void DrawerController::hideDrawer(bool paste)
{
    removeDrawerMonitors();
    if (m_hooks.closePreview)
        m_hooks.closePreview();
    if (!m_panel || m_slidingOut == m_panel)
        return;
    m_slidingOut = m_panel;
    QPointer<DrawerController> self(this);
    QPointer<ContentPanel> panel = m_panel;
    m_panel->animateSlideOut([self, panel, paste] {
        if (!panel)
            return;
        if (!self) {
            panel->close();
            panel->deleteLater();
            return;
        }
        self->pasteAfterDrawerClosed(panel, paste);
    });
}

void DrawerController::pasteAfterDrawerClosed(ContentPanel *panel, bool paste)
{
    if (CardDragSession::shared().isRunning()) {
        retireDuringDrag(panel);
        return;
    }
    panel->close();
    // Deleting the panel inside a running drag's event loop would pull the widgets from under it.
    if (DragState::shared().draggedItemId()) {
        QPointer<ContentPanel> guard(panel);
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&DragState::shared(), &DragState::draggedItemIdChanged, panel,
                              [guard, connection] {
                                  if (DragState::shared().draggedItemId())
                                      return;
                                  QObject::disconnect(*connection);
                                  if (guard)
                                      guard->deleteLater();
                              });
    } else {
        panel->deleteLater();
    }
    if (m_slidingOut == panel)
        m_slidingOut = nullptr;
    if (m_panel == panel)
        m_panel = nullptr;
    // A drawer opened during the slide keeps the focus; the paste has nowhere to go.
    if (m_panel)
        return;
    returnFocus(paste);
    Q_EMIT drawerClosed();
}

void DrawerController::retireDuringDrag(ContentPanel *panel)
{
    // The panel must neither close nor reopen anything from now on.
    disconnect(panel, &ContentPanel::dismissRequested, this, nullptr);
    if (m_slidingOut == panel)
        m_slidingOut = nullptr;
    if (m_panel == panel)
        m_panel = nullptr;
    // Closing (unmapping) the window would move the keyboard focus to another program, and
    // Escape would no longer cancel the drag; the window that holds the pointer grab must not go
    // either. So the panel stays mapped and keeps the focus, shaped to nothing (which also leaves
    // no spot to hit: the input region is clipped by the shape), until the drag is over. The
    // window flag for input transparency is not used: windows so flagged get no keys.
    if (QWindow *window = panel->windowHandle()) {
        // A shape outside the window leaves no visible pixel (an empty region clears the shape).
        window->setMask(QRegion(-2, -2, 1, 1));
    }
    QPointer<ContentPanel> guard(panel);
    QPointer<DrawerController> self(this);
    connect(
        &CardDragSession::shared(), &CardDragSession::finished, panel,
        [guard, self](bool droppedElsewhere) {
            if (guard) {
                guard->close();
                guard->deleteLater();
            }
            // A drop into another program leaves the focus to the window manager rather than
            // raising the window the user came from over the one that took the drop.
            if (self && !self->m_panel && !droppedElsewhere)
                self->returnFocus(false);
        },
        Qt::SingleShotConnection);
    if (!m_panel)
        Q_EMIT drawerClosed();
}

void DrawerController::returnFocus(bool paste)
{
    m_pasteWait.cancel();
    const auto simulate = [this] {
        if (m_hooks.simulatePaste)
            m_hooks.simulatePaste();
    };
    if (!m_services.activeWindow || !m_pasteTarget) {
        if (paste)
            simulate();
        return;
    }
    const ActiveWindow::WindowId target = *m_pasteTarget;
    m_services.activeWindow->activate(target);
    if (!paste)
        return;
    if (m_services.activeWindow->isActive(target)) {
        simulate();
        return;
    }
    const qint64 start = msecs(m_services.clock);
    auto polls = std::make_shared<int>(0);
    m_pasteWait =
        m_services.scheduler.every(PasteFocusPoll, [this, target, start, polls, simulate] {
            // The wall clock may step back during the wait: the number of polls bounds it too.
            const qint64 elapsed = msecs(m_services.clock) - start;
            const bool timedOut = elapsed >= PasteFocusTimeout.count() || elapsed < 0 ||
                                  ++*polls >= PasteFocusTimeout / PasteFocusPoll;
            if (!timedOut && !m_services.activeWindow->isActive(target))
                return;
            m_pasteWait.cancel();
            simulate();
        });
}

void DrawerController::removeDrawerMonitors()
{
    cancelHold();
    m_spaceReleasePending = false;
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    disconnect(m_resignObserver);
}

DrawerCompanions DrawerController::companions() const
{
    return m_hooks.companions ? m_hooks.companions() : DrawerCompanions{};
}

void DrawerController::windowDidResignKey()
{
    QPointer<DrawerController> self(this);
    m_services.scheduler.post([self] {
        if (self)
            self->decideHideOnResignKey();
    });
}

void DrawerController::decideHideOnResignKey()
{
    if (DragState::shared().draggedItemId())
        return;
    QWindow *key = QGuiApplication::focusWindow();
    // The focus came back to the drawer or went to a popup of its own.
    if (m_panel && m_panel->ownsWindow(key))
        return;
    const DrawerCompanions c = companions();
    if (isShowingWindow(c.pasteStack, key) || listHolds(c.richTextEditors, key) ||
        listHolds(c.imageEditors, key) || isShowingWindow(c.settings, key) ||
        listHolds(c.floatingOverlays, key) || isShowingWindow(c.preview, key))
        return;
    if (c.preview && c.preview->isVisible() && c.preview->frameGeometry().contains(QCursor::pos()))
        return;
    if (m_hooks.isSharingPickerOpen && m_hooks.isSharingPickerOpen())
        return;
    hideDrawer(false);
}

bool DrawerController::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches the window first and is then forwarded to its widgets: look at it once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
        return handleDrawerEvent(static_cast<QWindow *>(watched), event);
    default:
        return false;
    }
}

bool DrawerController::handleDrawerEvent(QWindow *window, QEvent *event)
{
    if (!m_panel)
        return false;
    NavigationState &nav = m_panel->navigationState();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            handleMouseDown(window);
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl stands for the command key inside our windows.
        const bool commandHeld = key->key() == Qt::Key_Control
                                     ? event->type() == QEvent::KeyPress
                                     : key->modifiers().testFlag(Qt::ControlModifier);
        if (commandHeld != nav.isCommandHeld())
            nav.setCommandHeld(commandHeld);
        if (isModifierKey(key->key()))
            return false;
        return event->type() == QEvent::KeyPress ? handleKeyDown(window, key)
                                                 : handleKeyUp(window, key);
    }
    default:
        return false;
    }
}

bool DrawerController::isInside(QWindow *window) const
{
    if (m_panel->ownsWindow(window))
        return true;
    const DrawerCompanions c = companions();
    const auto is = [window](const QPointer<QWidget> &w) { return isOwnedWindow(w, window); };
    return is(c.preview) || is(c.pasteStack) || is(c.settings) ||
           listHolds(c.richTextEditors, window) || listHolds(c.imageEditors, window) ||
           listHolds(c.floatingOverlays, window);
}

void DrawerController::handleMouseDown(QWindow *window)
{
    if (m_hooks.isSharingPickerOpen && m_hooks.isSharingPickerOpen())
        return;
    if (isInside(window))
        return;
    QPointer<DrawerController> self(this);
    m_services.scheduler.post([self] {
        if (self)
            self->hideDrawer(false);
    });
}

bool DrawerController::isKeyWindow(QWindow *window) const
{
    if (!window)
        return true;
    if (window == m_panel->windowHandle())
        return true;
    const DrawerCompanions c = companions();
    return c.preview && c.preview->windowHandle() == window;
}

std::optional<quint32> DrawerController::carbonKeyCode(const QKeyEvent *event) const
{
    if (m_services.keyboardLayout && event->nativeScanCode() != 0) {
        if (const auto code = m_services.keyboardLayout->carbonKeyCode(event->nativeScanCode()))
            return code;
    }
    return carbonKeyCodeForQtKey(event->key());
}

bool DrawerController::handleKeyDown(QWindow *window, QKeyEvent *event)
{
    if (!isKeyWindow(window) || m_panel->isEditingPinboard())
        return false;
    NavigationState &nav = m_panel->navigationState();
    const auto code = carbonKeyCode(event);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods.testFlag(Qt::ControlModifier);
    const bool previewEditing = m_hooks.isPreviewEditing && m_hooks.isPreviewEditing();

    if (command && code) {
        if (const auto digit = digitForKeyCode(*code)) {
            const int index = *digit == 0 ? 9 : *digit - 1;
            if (index < nav.itemCount()) {
                nav.setSelectedIndex(index);
                nav.raise(Command::SelectAndDismiss);
            }
            return true;
        }
        if (*code == CarbonKey::C && !m_panel->isSearchFieldFocused() && !previewEditing) {
            nav.raise(Command::CopyCurrent);
            return true;
        }
    }

    const auto arrow = [&](bool up) {
        if (m_panel->isSearching()) {
            nav.raise(Command::CloseSearch);
            m_panel->setNavigatedFromSearch(true);
        }
        up ? nav.moveUp() : nav.moveDown();
        return true;
    };
    QPointer<DrawerController> self(this);
    switch (code.value_or(~0u)) {
    case 6: // Z
        if (!command)
            break;
        m_services.scheduler.post([self] {
            if (self && self->m_services.clipboardManager)
                self->m_services.clipboardManager().undoDelete();
        });
        return true;
    case CarbonKey::Return:
        nav.raise(mods.testFlag(Qt::ShiftModifier) ? Command::PastePlainAndDismiss
                                                   : Command::SelectAndDismiss);
        return true;
    case 44: // slash
        if (m_panel->isSearchFieldFocused())
            return false;
        if (event->key() == Qt::Key_Slash || event->text() == QLatin1String("/")) {
            nav.raise(Command::FocusSearch);
            return true;
        }
        return false;
    case CarbonKey::Space:
        return handleSpaceDown(event);
    case CarbonKey::Delete:
    case CarbonKey::ForwardDelete:
        if (m_panel->isSearching()) {
            m_panel->setNavigatedFromSearch(false);
            return false;
        }
        if (previewEditing)
            return false;
        m_services.scheduler.post([self] {
            if (self && self->m_panel)
                self->m_panel->navigationState().raise(Command::DeleteCurrent);
        });
        return true;
    case CarbonKey::Escape:
        m_services.scheduler.post([self] {
            if (self)
                self->handleEscapeKey();
        });
        return true;
    case CarbonKey::LeftArrow:
    case CarbonKey::RightArrow:
        if (command) {
            if (!event->isAutoRepeat())
                nav.raise(*code == CarbonKey::LeftArrow ? Command::MovePinboardLeft
                                                        : Command::MovePinboardRight);
            return true;
        }
        return arrow(*code == CarbonKey::LeftArrow);
    case CarbonKey::UpArrow:
        return arrow(true);
    case CarbonKey::DownArrow:
        return arrow(false);
    default:
        break;
    }

    if (m_panel->isSearchFieldFocused()) {
        m_panel->setNavigatedFromSearch(false);
        return false;
    }
    const QString text = event->text();
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!text.isEmpty() && text.front().isLetterOrNumber() && plain) {
        nav.setPendingSearchText(nav.pendingSearchText() + text);
        if (!m_panel->isSearching())
            nav.raise(Command::FocusSearch);
        return true;
    }
    return false;
}

bool DrawerController::handleSpaceDown(QKeyEvent *event)
{
    if (m_spaceReleasePending) {
        // The press of an auto-repeat pair withdraws the release that came with it.
        if (event->timestamp() == m_spaceReleaseTime) {
            m_spaceReleasePending = false;
            return true;
        }
        spaceReleased();
    }
    if (m_hooks.isPreviewEditing && m_hooks.isPreviewEditing())
        return false;
    if (m_panel->isSearching() && !m_panel->hasNavigatedFromSearch())
        return false;
    if (event->isAutoRepeat())
        return true;
    const auto selected = m_panel->navigationState().selectedItemId();
    const ClipboardItem *item = nullptr;
    if (selected && m_services.clipboardManager) {
        for (const ClipboardItem &candidate : m_services.clipboardManager().history()) {
            if (candidate.id == *selected) {
                item = &candidate;
                break;
            }
        }
    }
    if (item && (item->type == ClipboardItem::ClipboardType::Text ||
                 item->type == ClipboardItem::ClipboardType::Url)) {
        startHold();
        return true;
    }
    togglePreview();
    return true;
}

bool DrawerController::handleKeyUp(QWindow *window, QKeyEvent *event)
{
    if (!isKeyWindow(window) || carbonKeyCode(event) != CarbonKey::Space)
        return false;
    NavigationState &nav = m_panel->navigationState();
    // The release half of an auto-repeat pair: the key is still held.
    if (event->isAutoRepeat())
        return nav.isHoldingSpace() || m_holdCompleted;
    if (nav.isHoldingSpace()) {
        m_spaceReleasePending = true;
        m_spaceReleaseTime = event->timestamp();
        QPointer<DrawerController> self(this);
        m_services.scheduler.post([self] {
            if (self)
                self->spaceReleased();
        });
        return true;
    }
    const bool completed = m_holdCompleted;
    cancelHold();
    if (!completed)
        return false;
    m_holdCompleted = false;
    return true;
}

void DrawerController::spaceReleased()
{
    if (!m_spaceReleasePending)
        return;
    m_spaceReleasePending = false;
    if (!m_panel)
        return;
    cancelHold();
    if (m_holdCompleted) {
        m_holdCompleted = false;
        return;
    }
    m_panel->navigationState().setHoldProgress(0);
    togglePreview();
}

void DrawerController::togglePreview()
{
    if (m_hooks.isPreviewVisible && m_hooks.isPreviewVisible()) {
        if (m_hooks.closePreview)
            m_hooks.closePreview();
        m_panel->activateWindow();
        return;
    }
    m_panel->navigationState().raise(Command::ShowPreview);
}

void DrawerController::handleEscapeKey()
{
    if (!m_panel)
        return;
    if (m_hooks.isPreviewEditing && m_hooks.isPreviewEditing()) {
        if (m_hooks.cancelPreviewEditing)
            m_hooks.cancelPreviewEditing();
        return;
    }
    if (m_panel->isSearching()) {
        m_panel->navigationState().raise(Command::ClearAndCloseSearch);
        return;
    }
    if (m_hooks.isPreviewVisible && m_hooks.isPreviewVisible()) {
        if (m_hooks.closePreview)
            m_hooks.closePreview();
        m_panel->activateWindow();
        return;
    }
    hideDrawer(false);
}

void DrawerController::startHold()
{
    cancelHold();
    NavigationState &nav = m_panel->navigationState();
    nav.setHoldingSpace(true);
    nav.setHoldProgress(0);
    m_holdCompleted = false;
    m_holdStartMs = msecs(m_services.clock);
    QPointer<DrawerController> self(this);
    m_holdProgressTimer = m_services.scheduler.every(HoldTickInterval, [self] {
        if (self)
            self->holdProgressTick();
    });
    m_holdCompletionTimer = m_services.scheduler.after(HoldDuration, [self] {
        if (self)
            self->completeHold();
    });
}

void DrawerController::holdProgressTick()
{
    if (!m_panel) {
        m_holdProgressTimer.cancel();
        return;
    }
    const double elapsed = double(msecs(m_services.clock) - m_holdStartMs) / 1000.0;
    const double progress = std::min(2.0 * elapsed, 1.0);
    m_panel->navigationState().setHoldProgress(progress);
    if (progress >= 1.0)
        m_holdProgressTimer.cancel();
}

void DrawerController::completeHold()
{
    m_holdProgressTimer.cancel();
    m_holdCompletionTimer = {};
    m_holdCompleted = true;
    if (!m_panel)
        return;
    m_panel->navigationState().setHoldingSpace(false);
    m_panel->navigationState().setHoldProgress(0);
    if (m_hooks.closePreview)
        m_hooks.closePreview();
    if (m_hooks.editSelectedItem)
        m_hooks.editSelectedItem();
}

void DrawerController::cancelHold()
{
    m_holdProgressTimer.cancel();
    m_holdCompletionTimer.cancel();
    if (!m_panel)
        return;
    m_panel->navigationState().setHoldingSpace(false);
    m_panel->navigationState().setHoldProgress(0);
}

} // namespace sw
