#pragma once

#include "platform/ActiveWindow.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/HotKeyService.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace sw {

class ClipboardManager;
class ImageStore;
class KeystrokePoster;
class PasteStackManager;
class PasteStackPanel;
class Pasteboard;
class VideoFrameGrabber;
class WindowServices;

// The shell's side of the paste stack: opens and closes its panel (the hot key and the tray
// menu toggle it), starts and stops the stack with it, and while it is open watches the keys
// typed in other applications: after Ctrl+V or Shift+Insert the stack moves on once the target
// has taken the paste (read our clipboard, see PasteTakenSettle), or after PasteTakenDeadline
// when it never asks (it pasted from a cache of its own); Ctrl+C and Ctrl+X look at the
// clipboard 0.06 s and 0.2 s later. Our own pastes (a clicked entry, a
// snippet) do not advance it. A terminal hands Ctrl+V to the program in it, so there the stack
// types the terminal's own paste for the user; the item the stack loads is also what a
// terminal's Shift+Insert pastes. While the panel is open a second key (Alt with the stack's own
// shortcut, see Services::grabKeyboardKey) moves the keyboard into it, for a keyboard or screen
// reader user; Escape there, or picking an entry, gives the focus back to the application the
// user was in, and a pick is pasted there once it has the focus again (at most
// KeyboardReturnTimeout later). Main thread only.
class PasteStackController : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        ClipboardManager &clipboardManager;
        Pasteboard &pasteboard;
        Scheduler &scheduler;
        const ImageStore *images = nullptr;
        WindowServices *windows = nullptr;
        // Null: the stack shows but never advances by itself.
        GlobalEventMonitor *monitor = nullptr;
        std::function<void()> hideDrawer;
        std::function<void()> simulatePaste;
        std::function<bool()> isSimulatingPaste;
        // Null: video rows show the drawer's cached frames only.
        VideoFrameGrabber *videoFrames = nullptr;
        // Null: the stack never tells terminals apart.
        KeystrokePoster *keystrokes = nullptr;
        // Null: the panel never takes the keyboard (nor gives it back).
        ActiveWindow *activeWindow = nullptr;
        // Grabs the key that moves the keyboard into the open panel, for as long as the handle
        // lives; none: no such key.
        std::function<HotKeyHandle(std::function<void()>)> grabKeyboardKey = {};
    };

    static constexpr std::chrono::milliseconds KeyboardReturnPoll{20};
    static constexpr std::chrono::milliseconds KeyboardReturnTimeout{300};

    // A paste nobody reads counts as taken after this long.
    static constexpr std::chrono::milliseconds PasteTakenDeadline{2000};
    // A target may read more than one format for one paste: the stack moves on once it has read
    // nothing for this long.
    static constexpr std::chrono::milliseconds PasteTakenSettle{50};

    explicit PasteStackController(Services services, QObject *parent = nullptr);
    ~PasteStackController() override;

    void togglePasteStack();
    void showPasteStack();
    // Closes the panel and stops the stack (its items stay).
    void closePasteStack();
    // A synthetic Ctrl+V of ours is on its way (a snippet): ignore Ctrl+V for 0.5 s.
    void noteSimulatedPaste();

    bool isOpen() const;
    // The keyboard moves into the open panel (the grabbed key), and back to the application.
    void focusPanel();
    void returnKeyboard(bool paste);
    PasteStackPanel *panel() const;
    PasteStackManager &manager();

private:
    void installKeyMonitor();
    void removeKeyMonitor();
    void handleKey(const GlobalKeyEvent &event);
    void checkClipboardNow();
    void awaitPaste();
    void clipboardWasRead();
    void pasteTaken();
    void forgetAwaitedPastes();
    bool terminalHasKeyboard() const;
    void offerToTerminals();

    Services m_services;
    std::unique_ptr<PasteStackManager> m_manager;
    QPointer<PasteStackPanel> m_panel;
    GlobalEventMonitor::Watch m_watch;
    QMetaObject::Connection m_keyConnection;
    QMetaObject::Connection m_readConnection;
    // The user's pastes whose target has not read the clipboard yet, oldest first: each one's
    // deadline.
    std::deque<TaskHandle> m_awaitedPastes;
    TaskHandle m_settle;
    int m_simulatedPastes = 0;
    HotKeyHandle m_keyboardKey;
    std::optional<ActiveWindow::WindowId> m_keyboardReturn;
    TaskHandle m_returnWait;
};

} // namespace sw
