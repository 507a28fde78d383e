#include "shell/DrawerController.h"

#include "core/ClipboardManager.h"
#include "drawer/drag/CardDragSession.h"
#include "drawer/drag/DragState.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/search/VisibleItems.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "ui/OwnedWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

namespace sw {

namespace {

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
    , m_keys(
          m_services, m_hooks, [this] { return m_panel.data(); }, [this] { hideDrawer(false); })
{
}

DrawerController::~DrawerController()
{
    removeDrawerMonitors();
    m_pasteWait.cancel();
    for (const QPointer<ContentPanel> &panel : std::exchange(m_closing, {})) {
        if (panel != m_panel)
            delete panel.data();
    }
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
    // A drawer sliding out is on its way already: hiding it again did nothing, and a press just
    // after the drawer began to go (an editor opened from it, a key typed there) was lost.
    if (m_panel && m_panel->isVisible() && !m_closing.contains(m_panel))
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
    m_pasteTargetName = m_services.workspace
                            ? VisibleItems::currentPasteTargetName(*m_services.workspace)
                            : QString();
}

void DrawerController::showDrawer()
{
    notifyOnboarding();
    const QPointer<ContentPanel> previous = m_panel;
    hideDrawer(false);
    m_pasteWait.cancel();
    readPasteTarget(previous);
    m_editorsBefore = visibleEditors();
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
    // A panel kept for a drag may outlive this controller: it holds the hook, not the controller.
    panel->setKeyCompanions([companions = m_hooks.companions]() -> QList<QWidget *> {
        if (!companions)
            return {};
        const DrawerCompanions c = companions();
        return {c.pasteStack.data(), c.preview.data(), c.settings.data()};
    });
    connect(panel, &ContentPanel::dismissRequested, this,
            [this](bool paste) { hideDrawer(paste); });
    m_panel = panel;
    // Told on a later turn, once its last frame is drawn.
    connect(panel, &ContentPanel::slidIn, this,
            [this] { m_services.scheduler.post(this, [this] { Q_EMIT drawerOpened(); }); });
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
    if (!m_panel || m_closing.contains(m_panel))
        return;
    ContentPanel *panel = m_panel;
    m_closing.append(panel);
    panel->animateSlideOut([this, panel, paste] { pasteAfterDrawerClosed(panel, paste); });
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
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&DragState::shared(), &DragState::draggedItemIdChanged, panel,
                              [panel, connection] {
                                  if (DragState::shared().draggedItemId())
                                      return;
                                  QObject::disconnect(*connection);
                                  panel->deleteLater();
                              });
    } else {
        panel->deleteLater();
    }
    m_closing.removeAll(panel);
    if (m_panel == panel)
        m_panel = nullptr;
    // A drawer opened during the slide keeps the focus; the paste has nowhere to go.
    if (m_panel)
        return;
    // An editor opened from the drawer keeps the keyboard: handing it back to the window the
    // user came from would race the editor's own activation.
    if (paste || !openedAnEditor())
        returnFocus(paste);
    Q_EMIT drawerClosed();
}

QList<QPointer<QWidget>> DrawerController::visibleEditors() const
{
    QList<QPointer<QWidget>> visible;
    const DrawerCompanions c = companions();
    for (const auto &list : {c.richTextEditors, c.imageEditors}) {
        for (const QPointer<QWidget> &editor : list) {
            if (editor && editor->isVisible())
                visible.append(editor);
        }
    }
    return visible;
}

bool DrawerController::openedAnEditor() const
{
    const QList<QPointer<QWidget>> visible = visibleEditors();
    return std::any_of(visible.cbegin(), visible.cend(), [this](const QPointer<QWidget> &editor) {
        return !m_editorsBefore.contains(editor);
    });
}

void DrawerController::retireDuringDrag(ContentPanel *panel)
{
    // The panel must neither close nor reopen anything from now on.
    disconnect(panel, &ContentPanel::dismissRequested, this, nullptr);
    m_closing.removeAll(panel);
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
    auto &session = CardDragSession::shared();
    connect(
        &session, &CardDragSession::finished, panel,
        [panel] {
            panel->close();
            panel->deleteLater();
        },
        Qt::SingleShotConnection);
    // A drop into another program leaves the focus to the window manager rather than raising the
    // window the user came from over the one that took the drop.
    connect(
        &session, &CardDragSession::finished, this,
        [this](bool droppedElsewhere) {
            if (!m_panel && !droppedElsewhere)
                returnFocus(false);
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
        m_services.scheduler.every(PasteFocusPoll, this, [this, target, start, polls, simulate] {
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
    m_keys.hold().reset();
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
    m_services.scheduler.post(this, [this] { decideHideOnResignKey(); });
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
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            handleMouseDown(window);
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (pressesPreviewControl(window, key))
            return false;
        return m_keys.handleKeyEvent(key, isKeyWindow(window));
    }
    default:
        return false;
    }
}

bool DrawerController::pressesPreviewControl(QWindow *window, const QKeyEvent &event) const
{
    // Space and Return press the preview's focused button instead of closing the preview or
    // pasting; every other key keeps its meaning there.
    const DrawerCompanions c = companions();
    if (!c.preview || !window || c.preview->windowHandle() != window)
        return false;
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    const int key = event.key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const auto *button = qobject_cast<const QAbstractButton *>(QApplication::focusWidget());
    return button && button->window() == c.preview.data();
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
    m_services.scheduler.post(this, [this] { hideDrawer(false); });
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

} // namespace sw
