/*
 * Sits in front of Qt's handling of X events and shows each selection request to all watchers,
 * then to the one server, whose result decides whether Qt still sees it. It also keeps the list of
 * running transfers, as reported through transferStarted() and transferEnded(). The filter is
 * installed on the application only while there is a watcher or a server.
 */
#include "platform/x11/X11SelectionRequestFilter.h"

#include <QCoreApplication>

namespace sw {

X11SelectionRequestFilter &X11SelectionRequestFilter::instance()
{
    // Never destroyed: it is taken off the application as its last user goes.
    static auto *filter = new X11SelectionRequestFilter;
    return *filter;
}

void X11SelectionRequestFilter::addWatcher(const void *key, Watcher watcher,
                                           TransferEnded transferEnded)
{
    // A key has at most one entry: adding it again replaces its callbacks.
    removeWatcher(key);
    m_watchers.append({key, std::move(watcher), std::move(transferEnded)});
    updateInstalled();
}

void X11SelectionRequestFilter::removeWatcher(const void *key)
{
    m_watchers.removeIf([key](const WatcherEntry &w) { return w.key == key; });
    updateInstalled();
}

void X11SelectionRequestFilter::setServer(const void *key, Server server)
{
    m_serverKey = key;
    m_server = std::move(server);
    updateInstalled();
}

void X11SelectionRequestFilter::removeServer(const void *key)
{
    // A former server cannot remove its successor: if A sets, B sets and A then removes, B stays.
    if (m_serverKey != key)
        return;
    m_serverKey = nullptr;
    m_server = nullptr;
    updateInstalled();
}

void X11SelectionRequestFilter::transferStarted(xcb_window_t requestor, xcb_atom_t property)
{
    // Each pair is listed once, so a repeated start still needs only one end.
    if (!isTransferring(requestor, property))
        m_transfers.append({requestor, property});
}

void X11SelectionRequestFilter::transferEnded(xcb_window_t requestor, xcb_atom_t property,
                                              bool told)
{
    // The pair is gone before the callbacks run, so isTransferring() is already false in them. A
    // pair that is not listed, such as one ended before, tells nobody.
    if (m_transfers.removeAll(std::pair{requestor, property}) == 0 || !told)
        return;
    // A watcher may add or remove watchers.
    const auto watchers = m_watchers;
    for (const WatcherEntry &watcher : watchers) {
        if (watcher.transferEnded)
            watcher.transferEnded(requestor, property);
    }
}

bool X11SelectionRequestFilter::isTransferring(xcb_window_t requestor, xcb_atom_t property) const
{
    return m_transfers.contains(std::pair{requestor, property});
}

void X11SelectionRequestFilter::updateInstalled()
{
    const bool wanted = !m_watchers.isEmpty() || m_server;
    auto *app = QCoreApplication::instance();
    // Without an application m_installed stays as it was, so the next change tries again.
    if (wanted == m_installed || !app)
        return;
    m_installed = wanted;
    if (wanted)
        app->installNativeEventFilter(this);
    else
        app->removeNativeEventFilter(this);
}

bool X11SelectionRequestFilter::nativeEventFilter(const QByteArray &eventType, void *message,
                                                  qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto &request = *static_cast<const xcb_selection_request_event_t *>(message);
    // A watcher may add or remove watchers.
    const auto watchers = m_watchers;
    for (const WatcherEntry &watcher : watchers)
        watcher.watcher(request);
    if (!m_server)
        return false;
    // A copy, so that the server may replace or remove itself while it runs. True stops the event
    // before Qt handles it.
    const Server server = m_server;
    return server(request);
}

} // namespace sw
