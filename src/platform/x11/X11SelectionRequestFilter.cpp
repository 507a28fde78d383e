#include "platform/x11/X11SelectionRequestFilter.h"

#include <QCoreApplication>

namespace sw {

X11SelectionRequestFilter &X11SelectionRequestFilter::instance()
{
    // Never destroyed: it is taken off the application as its last user goes.
    static auto *filter = new X11SelectionRequestFilter;
    return *filter;
}

void X11SelectionRequestFilter::addWatcher(const void *key, Watcher watcher)
{
    removeWatcher(key);
    m_watchers.append({key, std::move(watcher)});
    updateInstalled();
}

void X11SelectionRequestFilter::removeWatcher(const void *key)
{
    m_watchers.removeIf([key](const auto &w) { return w.first == key; });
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
    if (m_serverKey != key)
        return;
    m_serverKey = nullptr;
    m_server = nullptr;
    updateInstalled();
}

void X11SelectionRequestFilter::updateInstalled()
{
    const bool wanted = !m_watchers.isEmpty() || m_server;
    auto *app = QCoreApplication::instance();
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
    for (const auto &watcher : watchers)
        watcher.second(request);
    if (!m_server)
        return false;
    const Server server = m_server;
    return server(request);
}

} // namespace sw
