#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <xcb/xcb.h>

#include <functional>
#include <utility>

namespace sw {

// The one native event filter for requests of other programs for our selections, ahead of Qt:
// every watcher sees each request (in the order they came), then the server may answer it
// itself; Qt answers what the server leaves. One filter, so that no watcher misses a request
// the server answered, whichever was set up first. An answer the server sends piece by piece
// (INCR) is still under way after the request: the requestor's deletions of the property then
// ask for the next piece, and the watchers hear when the last piece was taken (or the transfer
// was given up). Main thread only.
class X11SelectionRequestFilter : public QAbstractNativeEventFilter
{
public:
    using Watcher = std::function<void(const xcb_selection_request_event_t &)>;
    // The server's piecewise answer into this window and property has ended.
    using TransferEnded = std::function<void(xcb_window_t requestor, xcb_atom_t property)>;
    // True when it has answered the request.
    using Server = std::function<bool(const xcb_selection_request_event_t &)>;

    static X11SelectionRequestFilter &instance();

    // `key` names the caller, for removing it; the filter is installed while anyone is here.
    void addWatcher(const void *key, Watcher watcher, TransferEnded transferEnded = {});
    void removeWatcher(const void *key);
    void setServer(const void *key, Server server);
    void removeServer(const void *key);

    // The server: its answer into this window and property goes on piece by piece.
    void transferStarted(xcb_window_t requestor, xcb_atom_t property);
    // The server: that answer ended, its last piece taken or given up (`told`: the watchers hear
    // of it), or replaced by the requestor's new request there (not told: the request was seen).
    void transferEnded(xcb_window_t requestor, xcb_atom_t property, bool told);
    bool isTransferring(xcb_window_t requestor, xcb_atom_t property) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11SelectionRequestFilter() = default;
    void updateInstalled();

    struct WatcherEntry
    {
        const void *key = nullptr;
        Watcher watcher;
        TransferEnded transferEnded;
    };
    QList<WatcherEntry> m_watchers;
    QList<std::pair<xcb_window_t, xcb_atom_t>> m_transfers;
    const void *m_serverKey = nullptr;
    Server m_server;
    bool m_installed = false;
};

} // namespace sw
