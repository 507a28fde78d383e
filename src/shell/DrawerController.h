#pragma once

#include "drawer/panel/ContentPanel.h"
#include "platform/ActiveWindow.h"
#include "platform/Scheduler.h"
#include "shell/DrawerHooks.h"
#include "shell/DrawerKeyHandler.h"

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

// Opens and closes the history drawer: one ContentPanel per opening, the input monitor while it
// is open (an event filter on the application: clicks elsewhere close it, keys go to the
// DrawerKeyHandler), closing when it stops being key, and the return of the focus (and the
// paste) to the window the user came from. Main thread only.
class DrawerController : public QObject
{
    Q_OBJECT
public:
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

    void cancelHold() { m_keys.hold().cancel(); }
    bool isHoldCompleted() const { return m_keys.hold().isCompleted(); }

Q_SIGNALS:
    // "Stashwell.onboardingHotkeyPressed": the guide's shortcut step listens for it.
    void onboardingHotkeyPressed();
    // A drawer was opened or has finished closing.
    void drawerShown();
    void drawerClosed();
    // An opened drawer has slid in and is on screen at rest.
    void drawerOpened();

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
    QList<QPointer<QWidget>> visibleEditors() const;
    bool openedAnEditor() const;
    void windowDidResignKey();
    void decideHideOnResignKey();

    bool isInside(QWindow *window) const;
    void handleMouseDown(QWindow *window);
    bool isKeyWindow(QWindow *window) const;
    bool pressesPreviewControl(QWindow *window, const QKeyEvent &event) const;
    DrawerCompanions companions() const;

    DrawerServices m_services;
    DrawerHooks m_hooks;
    QPointer<ContentPanel> m_panel;
    // Panels sliding out; deleted with the controller, so their completions never outlive it.
    QList<QPointer<ContentPanel>> m_closing;
    bool m_monitorInstalled = false;
    QMetaObject::Connection m_resignObserver;

    std::optional<ActiveWindow::WindowId> m_pasteTarget;
    // Editors already open when the drawer was shown: they do not keep the keyboard from the
    // window the user came from.
    QList<QPointer<QWidget>> m_editorsBefore;
    QString m_pasteTargetName;
    TaskHandle m_pasteWait;

    DrawerKeyHandler m_keys;
};

} // namespace sw
