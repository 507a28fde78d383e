#pragma once

#include "platform/GlobalKeyEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace sw {

class XkbKeyTable;

// Reads raw key and button events of every keyboard and pointer (XInput 2) and changes of the
// active window, on a connection and thread of its own. Key text comes from an XKB state kept
// current by the server's XKB state events; key codes become Carbon positions through the key
// table, rebuilt when the keymap changes. The callbacks run on the reader thread (or the
// thread calling catchUp()), one at a time.
//
// Key presses (modifier keys excepted) are numbered in the server's order; a mark sent after
// some request of another connection comes back with the number of presses the server handled
// before it. Keys a hold of ours keeps from the windows (between a hold's start and end marks,
// in the server's order) are numbered but not reported: they are reported when typed again.
// Each key carries its server time and the program of the active window as the server had it
// when the key went down (its connection's resource-id base). Windows of other clients can be
// watched for deleted properties (a selection's
// requestor deletes the property it got the content in once it has used it).
// start(), stop() and the requests from one thread; stop() joins.
class X11InputReader
{
public:
    struct Callbacks
    {
        std::function<void(GlobalKeyEvent)> keyDown;
        // Key code and time only.
        std::function<void(GlobalKeyEvent)> keyUp;
        std::function<void()> mouseDown;
        // The new active window (0 when none).
        std::function<void(quint32)> activeWindowChanged;
        // A mark came back: its id and the number of the last key press before it.
        std::function<void(quint32, quint64)> marked;
        // A watched window's property was deleted: the window and the property.
        std::function<void(quint32, quint32)> propertyDeleted;
    };

    explicit X11InputReader(Callbacks callbacks);
    ~X11InputReader();
    X11InputReader(const X11InputReader &) = delete;
    X11InputReader &operator=(const X11InputReader &) = delete;

    // False without an X server, XInput 2 or XKB.
    bool start();
    void stop();

    enum class MarkKind : quint32 { Count, HoldStarts, HoldEnds };

    // Sends a mark through the server (on `sender`, another connection to the same server, when
    // given); it comes back through `marked`.
    void mark(quint32 id, xcb_connection_t *sender = nullptr, MarkKind kind = MarkKind::Count);
    // Starts reporting deleted properties of another client's window; false when the window is
    // gone. Once this returns, the server reports every later deletion.
    bool watchProperties(quint32 window);
    void unwatchProperties(quint32 window);
    // Handles, before returning and on the calling thread, every event the server sent this
    // connection before the call: keys typed up to now are reported (a request another program
    // made after a key comes after it). Any thread.
    void catchUp();

private:
    bool connect();
    bool selectEvents();
    bool loadKeymap();
    void run();
    void handleEvent(const void *event);
    void handleXkbEvent(const void *event);
    void handleInputEvent(const void *event);
    void readActiveWindow();
    quint32 queryActiveWindow();
    void disconnect();
    // Makes the reader thread look at the connection's queue again: a reply awaited on another
    // thread may have taken events off the socket without waking it.
    void wake();

    Callbacks m_callbacks;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_activeWindowAtom = 0;
    int m_xkbFirstEvent = -1;
    int m_inputOpcode = -1;
    quint32 m_markWindow = 0;
    quint32 m_markAtom = 0;
    // Reader thread only, or under m_handling.
    quint64 m_keyPresses = 0;
    // Where keys go now, for the programs keys are typed into.
    quint32 m_activeWindow = 0;
    quint32 m_idMask = 0;
    bool m_holding = false;
    qint32 m_keyboardDevice = -1;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    std::unique_ptr<XkbKeyTable> m_table;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    // Events are handled one at a time, by the reader thread or by catchUp().
    std::mutex m_handling;
    std::thread m_thread;
};

} // namespace sw
