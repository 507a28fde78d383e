#pragma once

#include "core/ClipboardItem.h"
#include "platform/ActiveWindow.h"
#include "platform/ClipboardRequest.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/HotKeyService.h"
#include "platform/PasteboardContent.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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
// typed in other applications: each Ctrl+V or Shift+Insert takes the next item no earlier paste
// took, and the stack moves on once the target has taken it (read our clipboard, see
// PasteTakenSettle), or after PasteTakenDeadline when it never asks (it pasted from a cache of
// its own). Only the requests of the program the paste key went to count, and each gets the item
// of the paste it belongs to, so keys close together paste items in order, whoever else reads
// the clipboard; Ctrl+C and Ctrl+X look at the clipboard 0.06 s and 0.2 s later. The server
// repeats a held paste key without telling monitors: while the user's paste key is down, a
// request of the same program that starts a paste's requests again (its latest paste was handed
// its content, or it asks what that paste asked first) is a repeat's, as long as the hold could
// have made more key presses by its stamp than there are pastes; it is a paste of its own that
// takes the next item. Our own pastes (a clicked entry, a snippet) do not advance it. A terminal
// hands Ctrl+V to the program in it, so there the stack types the terminal's own paste for the
// user; the item the stack loads is also what a terminal's Shift+Insert pastes. While the panel
// is open a second key (Alt with the stack's own shortcut, see Services::grabKeyboardKey) moves
// the keyboard into it, for a keyboard or screen reader user; Escape there, or picking an entry,
// gives the focus back to the application the user was in, and a pick is pasted there once it
// has the focus again (at most KeyboardReturnTimeout later). Main thread only.
//
// Which paste a request belongs to rests on what programs do:
// - A request is stamped with its paste key's time or a later one the program has seen (GTK and
//   Qt stamp with the newest time they have used), never an earlier one: it belongs to a paste
//   at or before its stamp, not always to the latest.
// - A program handles its keys in order and asks for a paste as it handles the key: the first
//   request carrying a newer key's time (or a repeat's) is that paste's.
// - A program takes the content of its pastes in their order, each once; what it asks on the
//   way (the list of formats, a format of its own that we lack) may come in between. So a
//   request goes to the oldest paste at or before its stamp that has asked but not been handed
//   its content (a busy program's earlier paste still on its way), else to the latest.
// A program that asks for a paste and then reads nothing has its next paste take that item; one
// whose request for an earlier paste carries a newer key's time before that key's own request
// gets the two items swapped; one that reads a paste again after handling a newer key gets the
// newer paste's item there. A repeat the program handles only after it has seen the key go up
// (a loaded Qt program stamps with the newest time it has seen) is stamped at or after the
// release: such a request is a repeat's only once the latest paste was handed its content, as a
// program that saw the release first stamps its press's paste, or a paste's next format, alike.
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
    // A paste's item is still served this long after it was taken, to a late read of the same
    // paste (a busy target's second format, a read after the deadline).
    static constexpr std::chrono::milliseconds PasteRemembered{10000};

    explicit PasteStackController(Services services, QObject *parent = nullptr);
    ~PasteStackController() override;

    void togglePasteStack();
    void showPasteStack();
    // Closes the panel and stops the stack (its items stay).
    void closePasteStack();
    // A synthetic paste of ours is on its way (a snippet's): reads after it belong to no paste
    // taken before. Its key is told from the user's by Services::isSimulatingPaste.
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
    void handleKeyUp(const GlobalKeyEvent &event);
    void checkClipboardNow();
    struct AwaitedPaste
    {
        quint64 id = 0;
        // The key's time and the program it went to, as the monitor tells them (0: unknown).
        quint32 time = 0;
        quint32 client = 0;
        // The item this paste takes; none when every item was taken by earlier pastes.
        std::optional<ClipboardItem> item;
        // A terminal's paste: it takes whatever item is next when it is taken.
        bool takesNextItem = false;
        std::optional<PasteboardContent> content;
        // Whether a request of the target came for it, whether it was handed its content (a
        // format of it, not the list), and whether the target's read of it was seen.
        bool asked = false;
        // What the first request for it asked (the list of formats, the text; empty: unknown).
        QByteArray firstFormat;
        bool handedOut = false;
        bool read = false;
        bool taken = false;
        TaskHandle deadline;
        TaskHandle settle;
    };

    // `takesNextItem`: a terminal's paste that we type for the user.
    AwaitedPaste &awaitPaste(quint32 time, quint32 client, bool takesNextItem);
    std::optional<ClipboardItem> nextUnclaimedItem();
    // The paste a request belongs to (see the class comment): `done` tells a paste whose part
    // of that kind (handed out, read) is over. A request of a repeat of the held paste key
    // makes the repeat's paste.
    AwaitedPaste *pasteFor(const ClipboardRequest &request, bool AwaitedPaste::*done);
    // The latest paste of the request's program at or before its stamp.
    AwaitedPaste *latestPasteFor(const ClipboardRequest &request);
    // Whether the request is the first of a repeat of the held paste key, one the program
    // handled while the key was down or (a busy program) only after it went up.
    bool isRepeat(const ClipboardRequest &request, const AwaitedPaste &latest) const;
    void contentHandedOut(const ClipboardRequest &request);
    AwaitedPaste *pasteWithId(quint64 id);
    std::optional<PasteboardContent> contentFor(const ClipboardRequest &request);
    void clipboardWasRead(const ClipboardRequest &read);
    void pasteTaken(quint64 id);
    // Pastes of ours follow: a request after them belongs to no paste taken before.
    void forgetTakenPastes();
    void forgetAwaitedPastes();
    bool terminalHasKeyboard() const;
    void offerToTerminals();

    Services m_services;
    std::unique_ptr<PasteStackManager> m_manager;
    QPointer<PasteStackPanel> m_panel;
    GlobalEventMonitor::Watch m_watch;
    QMetaObject::Connection m_keyConnection;
    QMetaObject::Connection m_keyUpConnection;
    QMetaObject::Connection m_readConnection;
    QMetaObject::Connection m_handedOutConnection;
    // The user's pastes, oldest first: those awaiting their target's read, and those taken less
    // than PasteRemembered ago.
    std::deque<AwaitedPaste> m_awaitedPastes;
    quint64 m_lastPasteId = 0;
    // The paste the latest request was served from, until the platform tells whether it
    // handed the content out.
    std::optional<std::pair<ClipboardRequest, quint64>> m_servedPaste;
    // The user's latest paste key that the target handles itself: which key, the program, and
    // the server times it went down and (once it has) up.
    struct HeldPasteKey
    {
        quint32 key = 0;
        quint32 client = 0;
        quint32 pressed = 0;
        std::optional<quint32> released;
        // The server's repeat (GlobalKeyEvent); 0: unknown.
        quint32 repeatDelay = 0;
        quint32 repeatInterval = 0;
        // The press's paste and each repeat's.
        qsizetype pastes = 1;
        // The press and the repeats the server made at or before `time` (delay and interval
        // known).
        qsizetype pressesBy(quint32 time) const;
    };
    std::optional<HeldPasteKey> m_heldPasteKey;
    HotKeyHandle m_keyboardKey;
    std::optional<ActiveWindow::WindowId> m_keyboardReturn;
    TaskHandle m_returnWait;
};

} // namespace sw
