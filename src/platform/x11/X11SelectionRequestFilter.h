#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <xcb/xcb.h>

#include <functional>

namespace sw {

// The one native event filter for requests of other programs for our selections, ahead of Qt:
// every watcher sees each request (in the order they came), then the server may answer it
// itself; Qt answers what the server leaves. One filter, so that no watcher misses a request
// the server answered, whichever was set up first. Main thread only.
class X11SelectionRequestFilter : public QAbstractNativeEventFilter
{
public:
    using Watcher = std::function<void(const xcb_selection_request_event_t &)>;
    // True when it has answered the request.
    using Server = std::function<bool(const xcb_selection_request_event_t &)>;

    static X11SelectionRequestFilter &instance();

    // `key` names the caller, for removing it; the filter is installed while anyone is here.
    void addWatcher(const void *key, Watcher watcher);
    void removeWatcher(const void *key);
    void setServer(const void *key, Server server);
    void removeServer(const void *key);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11SelectionRequestFilter() = default;
    void updateInstalled();

    QList<std::pair<const void *, Watcher>> m_watchers;
    const void *m_serverKey = nullptr;
    Server m_server;
    bool m_installed = false;
};

} // namespace sw
