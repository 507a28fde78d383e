#pragma once

#include "drawer/panel/ContentPanel.h"
#include "platform/ActiveWindow.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QScreen;
class QWindow;

namespace sw {

class ClipboardManager;
class Clock;
class KeyboardLayout;
class PinboardManager;
class SettingsManager;
class Workspace;

// The windows of the program that may take the focus or a click without closing the drawer.
struct DrawerCompanions
{
    QPointer<QWidget> pasteStack;
    QPointer<QWidget> preview;
    QPointer<QWidget> settings;
    QList<QPointer<QWidget>> richTextEditors;
    QList<QPointer<QWidget>> imageEditors;
    QList<QPointer<QWidget>> floatingOverlays;
};

// What the drawer needs from the rest of the program. Every hook may be left empty.
struct DrawerHooks
{
    // The first-run guide is showing: the history shortcut also reaches it.
    std::function<bool()> isWelcomeVisible;
    // Sync is running: asks it for remote changes (not awaited).
    std::function<void()> fetchRemoteChanges;
    std::function<DrawerCompanions()> companions;
    // The preview of an item.
    std::function<bool()> isPreviewVisible;
    std::function<bool()> isPreviewEditing;
    std::function<void()> cancelPreviewEditing;
    std::function<void()> closePreview;
    // Opens the rich-text editor for the selected item (the end of holding Space).
    std::function<void()> editSelectedItem;
    // The system sharing picker of the preview is open.
    std::function<bool()> isSharingPickerOpen;
    // Posts Ctrl+V into the focused application.
    std::function<void()> simulatePaste;
    // Builds the drawer's root view for a new panel; the placeholder stays without it.
    std::function<QWidget *(ContentPanel &)> makeContent;
    // The screen the drawer opens on; by default the one under the pointer, else the primary.
    std::function<QScreen *()> screen;
};

struct DrawerServices
{
    Scheduler &scheduler;
    const Clock &clock;
    SettingsManager &settings;
    // The history, made on first use by its owner.
    std::function<ClipboardManager &()> clipboardManager;
    PinboardManager *pinboardManager = nullptr;
    // Null: nothing to give the focus back to (tests without a display).
    ActiveWindow *activeWindow = nullptr;
    // Null: the paste target has no name.
    Workspace *workspace = nullptr;
    // Null: keys are recognised by their Qt key alone.
    const KeyboardLayout *keyboardLayout = nullptr;
};

// Opens, closes and drives the history drawer: one ContentPanel per opening, the key and mouse
// handling while it is open (an event filter on the application), the hold-Space gesture, and the
// return of the focus (and the paste) to the window the user came from.
// Main thread only.
class DrawerController : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration HoldDuration{500};
    static constexpr Scheduler::Duration HoldTickInterval{16}; // 1/60 s
    static constexpr Scheduler::Duration PasteFocusTimeout{300};
    static constexpr Scheduler::Duration PasteFocusPoll{10};

    DrawerController(DrawerServices services, DrawerHooks hooks, QObject *parent = nullptr);
    ~DrawerController() override;

    void toggleDrawer();
    void showDrawer();
    // Slides the drawer out; afterwards the focus goes back to the window the user came from and,
    // with paste, Ctrl+V is posted there once it is active (or after 300 ms at the latest).
    void hideDrawer(bool paste = false);
    void removeDrawerMonitors();

    // The current panel; it stays here while it slides out.
    ContentPanel *contentWindow() const { return m_panel; }
    // The window that was active when the drawer opened, and the name of its application.
    std::optional<ActiveWindow::WindowId> pasteTargetWindow() const { return m_pasteTarget; }
    QString pasteTargetName() const { return m_pasteTargetName; }

    // The local event monitor: returns true when the event is consumed. Installed on the
    // application while a drawer is open; public so that tests can feed it events.
    bool handleDrawerEvent(QWindow *window, QEvent *event);

    void cancelHold();
    bool isHoldCompleted() const { return m_holdCompleted; }

Q_SIGNALS:
    // "Stashwell.onboardingHotkeyPressed": the guide's shortcut step listens for it.
    void onboardingHotkeyPressed();
    // A drawer was opened or has finished closing.
    void drawerShown();
    void drawerClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notifyOnboarding();
    QScreen *drawerScreen() const;
    void readPasteTarget(const ContentPanel *previous);
    void pasteAfterDrawerClosed(ContentPanel *panel, bool paste);
    // Closing while a card drag runs: see the definition.
    void retireDuringDrag(ContentPanel *panel);
    void returnFocus(bool paste);
    void windowDidResignKey();
    void decideHideOnResignKey();

    bool isInside(QWindow *window) const;
    void handleMouseDown(QWindow *window);
    bool handleKeyUp(QWindow *window, QKeyEvent *event);
    bool handleKeyDown(QWindow *window, QKeyEvent *event);
    bool isKeyWindow(QWindow *window) const;
    bool handleSpaceDown(QKeyEvent *event);
    std::optional<quint32> carbonKeyCode(const QKeyEvent *event) const;
    void togglePreview();
    void handleEscapeKey();
    void startHold();
    void holdProgressTick();
    void completeHold();
    void spaceReleased();
    DrawerCompanions companions() const;

    DrawerServices m_services;
    DrawerHooks m_hooks;
    QPointer<ContentPanel> m_panel;
    QPointer<ContentPanel> m_slidingOut;
    bool m_monitorInstalled = false;
    QMetaObject::Connection m_resignObserver;

    std::optional<ActiveWindow::WindowId> m_pasteTarget;
    QString m_pasteTargetName;
    TaskHandle m_pasteWait;

    TaskHandle m_holdProgressTimer;
    TaskHandle m_holdCompletionTimer;
    qint64 m_holdStartMs = 0;
    bool m_holdCompleted = false;
    // A Space release waits one turn: X11 auto-repeat sends a release and a press with the same
    // time stamp, and the press then withdraws the release.
    bool m_spaceReleasePending = false;
    quint64 m_spaceReleaseTime = 0;
};

} // namespace sw
