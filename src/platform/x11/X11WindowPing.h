#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <functional>

class QSocketNotifier;

namespace sw {

// Asks a window whether its program has handled every event sent to it so far: a _NET_WM_PING
// goes behind the events already queued for the program (the keys just typed, a click), and the
// answer comes back to the root window once the program has got to it. GTK answers only after
// handling the events before it. A window that does not list _NET_WM_PING in WM_PROTOCOLS is
// answered at once: nothing can be learnt from it. Uses a connection of its own to $DISPLAY,
// opened on first use, watched on the main thread. Main thread only.
class X11WindowPing : public QObject
{
    Q_OBJECT
public:
    explicit X11WindowPing(QObject *parent = nullptr);
    ~X11WindowPing() override;

    // `answered` runs once the window's program answered (true), or at once with false where the
    // window takes no ping or no display is reachable; not at all for a program that never
    // answers, nor once `context` is gone.
    void ping(xcb_window_t window, QObject *context, std::function<void(bool)> answered);

private:
    bool open();
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    bool m_triedToOpen = false;
    QSocketNotifier *m_notifier = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    // Pings not yet answered, by the number they carry.
    quint32 m_nextId = 1;
    struct Waiting
    {
        xcb_window_t window;
        QPointer<QObject> context;
        std::function<void(bool)> answered;
    };
    QHash<quint32, Waiting> m_waiting;
};

} // namespace sw
