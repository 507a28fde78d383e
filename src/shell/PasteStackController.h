#pragma once

#include "platform/GlobalEventMonitor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace sw {

class ClipboardManager;
class ImageStore;
class KeystrokePoster;
class PasteStackManager;
class PasteStackPanel;
class Pasteboard;
class Scheduler;
class VideoFrameGrabber;
class WindowServices;

// The shell's side of the paste stack: opens and closes its panel (the hot key and the tray
// menu toggle it), starts and stops the stack with it, and while it is open watches the keys
// typed in other applications: Ctrl+V and Shift+Insert advance the stack 0.3 s later, Ctrl+C
// and Ctrl+X look at the clipboard 0.06 s and 0.2 s later. Our own pastes (a clicked entry, a
// snippet) do not advance it. A terminal hands Ctrl+V to the program in it, so there the stack
// types the terminal's own paste for the user; the item the stack loads is also what a
// terminal's Shift+Insert pastes. Main thread only.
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
    };

    explicit PasteStackController(Services services, QObject *parent = nullptr);
    ~PasteStackController() override;

    void togglePasteStack();
    void showPasteStack();
    // Closes the panel and stops the stack (its items stay).
    void closePasteStack();
    // A synthetic Ctrl+V of ours is on its way (a snippet): ignore Ctrl+V for 0.5 s.
    void noteSimulatedPaste();

    bool isOpen() const;
    PasteStackPanel *panel() const;
    PasteStackManager &manager();

private:
    void installKeyMonitor();
    void removeKeyMonitor();
    void handleKey(const GlobalKeyEvent &event);
    void checkClipboardNow();
    void advanceSoon();
    bool terminalHasKeyboard() const;
    void offerToTerminals();

    Services m_services;
    std::unique_ptr<PasteStackManager> m_manager;
    QPointer<PasteStackPanel> m_panel;
    GlobalEventMonitor::Watch m_watch;
    QMetaObject::Connection m_keyConnection;
    int m_simulatedPastes = 0;
};

} // namespace sw
