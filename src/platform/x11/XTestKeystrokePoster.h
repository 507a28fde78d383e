#pragma once

#include "platform/KeystrokePoster.h"
#include "platform/Scheduler.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11WindowPing.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

struct xcb_connection_t;

namespace sw {

class X11KeyboardLayout;

// Keystrokes through the XTest extension on Qt's own connection. X has no per-program
// permission: posting is allowed when the server offers XTest and this is not a Wayland session,
// where XTest reaches only other X clients, not the window the user works in.
//
// Modifiers the user holds are left alone: a paste typed while Shift is held becomes
// Shift+Insert, one typed while Control is held only needs the V. Only a paste under other
// modifiers (Alt, Super…) releases them around the stroke, as nothing else pastes there.
//
// Keys are posted on a connection of the poster's own. Holding typed keys is a keyboard grab on
// that connection: what the user types then comes to us and is queued; our own keys are posted
// between an ungrab and a new grab in one batch of requests, so they reach the focused window
// and the user's keys do not. The queue is typed
// again through XTest when released, each key with the modifiers it was typed with. Modifier
// keys themselves are never typed again: the server already follows the user's hands. When the
// user holds a modifier that a queued key was typed without, the release waits (briefly) for
// the user to let go. Every wait (the hold's bound, that release's steps) goes through the
// Scheduler. Main thread only.
class XTestKeystrokePoster : public QObject, public KeystrokePoster
{
    Q_OBJECT
public:
    XTestKeystrokePoster(X11KeyboardLayout &layout, Scheduler &scheduler,
                         QObject *parent = nullptr);
    ~XTestKeystrokePoster() override;

    bool isTrusted() const override;
    PasteKeys pasteKeysForFocusedWindow() const override;
    void postPaste() override;
    void offerToTerminals(const PasteboardContent &content) override;
    void postKey(quint32 carbonKeyCode) override;
    bool holdTypedKeys() override;
    void releaseHeldKeys() override;
    bool isHoldingKeys() const override { return m_holding; }
    void retypeFirst(const QList<GlobalKeyEvent> &keys) override;
    // Pings the window that was active at the last paste (X11WindowPing).
    void whenPasteHandled(QObject *context, std::function<void(bool)> handled) override;
    // The window's client process as the X server knows it (X-Resource), else its _NET_WM_PID
    // where WM_CLIENT_MACHINE names this host; then its processor time (ProcessRunTime).
    void watchPasteTarget() override;
    bool pasteTargetRan() override;

    // A Wayland session: XDG_SESSION_TYPE is "wayland" and WAYLAND_DISPLAY is set.
    static bool isWaylandSession();
    // WM_CLASS (instance and class) of the window with the input focus or its nearest ancestor
    // that has one; empty when none.
    QList<QByteArray> focusedWindowClass() const;

    // Runs on the poster's connection as a hold begins, right after its grab and before any other
    // client's request: what it sends reaches the server before any key the grab does not get.
    void setHoldStarted(std::function<void(xcb_connection_t *)> hook)
    {
        m_holdStarted = std::move(hook);
    }
    // Runs on the poster's connection as a hold ends, right after its ungrab and before the held
    // keys are typed again.
    void setHoldEnded(std::function<void(xcb_connection_t *)> hook)
    {
        m_holdEnded = std::move(hook);
    }

    // Tests: runs after a paste has read which modifiers are down, before its keys are posted.
    void setAfterReadingModifiersForTesting(std::function<void()> hook)
    {
        m_afterReadingModifiers = std::move(hook);
    }

private:
    struct HeldKey
    {
        bool press = false;
        quint8 key = 0;
        quint16 state = 0;
    };
    // Modifier bits (Shift, Control, Mod1…Mod5 without Lock and Num Lock) and the keys behind them.
    struct Modifiers
    {
        quint16 mask = 0;
        QList<quint8> heldKeys;
        quint8 keyFor[8] = {};
        QList<quint8> modifierKeys;
        // Every key down on the server, one bit per key code.
        quint8 down[32] = {};
    };

    Modifiers readModifiers() const;
    quint16 significantMask() const;
    quint32 currentLayoutGroup() const;
    std::optional<quint8> keyForKeysym(quint32 keysym) const;
    void fake(quint8 type, quint8 key);
    // Ungrabs while our own keys are posted; grabs again in the same batch of requests.
    void beginPosting();
    void endPosting();
    bool grab();
    void ungrab();
    void copyClipboardToPrimary();
    // Takes the keys the grab delivered so far; with `sync`, after a round trip, so that all
    // typed before this call are in.
    void collectHeldKeys(bool sync);
    void replay(const QList<HeldKey> &keys, const Modifiers &now);
    void sync(xcb_connection_t *c);

    // Stops holding and cancels the hold's waits; the caller ungrabs.
    void endHold();

    X11KeyboardLayout &m_layout;
    Scheduler &m_scheduler;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    bool m_hasXTest = false;
    bool m_holding = false;
    int m_releaseWaits = 0;
    quint64 m_holdSerial = 0;
    // The hold's bound (MaxHold) and the next step of a release waiting for a modifier.
    TaskHandle m_holdBound;
    TaskHandle m_releaseStep;
    QList<HeldKey> m_held;
    // The window active at the last paste, asked by whenPasteHandled().
    X11ActiveWindow m_activeWindow;
    X11WindowPing m_ping;
    xcb_window_t m_pasteWindow = XCB_WINDOW_NONE;
    // That window's process, where it runs here, and the processor time it had when last looked
    // at (pasteTargetRan); both unknown until watchPasteTarget().
    qint64 m_pasteProcess = 0;
    std::optional<quint64> m_pasteRunTime;
    std::function<void()> m_afterReadingModifiers;
    std::function<void(xcb_connection_t *)> m_holdStarted;
    std::function<void(xcb_connection_t *)> m_holdEnded;
};

} // namespace sw
