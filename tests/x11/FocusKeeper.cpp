#include "x11/FocusKeeper.h"

#include "platform/x11/Xcb.h"

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace sw::test {

namespace {

constexpr quint32 SourceIndicationPager = 2;

struct ConnectionDeleter
{
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

std::optional<quint32> activeWindow(xcb_connection_t *c, xcb_window_t root, xcb_atom_t atom)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

} // namespace

FocusKeeper::FocusKeeper(QList<quint32> known, quint32 keeper)
    : m_thread([this, known = std::move(known), keeper] { watch(known, keeper); })
{
    // Watching before the caller goes on, so that no change is missed.
    while (!m_watching && !m_stop)
        std::this_thread::yield();
}

FocusKeeper::~FocusKeeper()
{
    m_stop = true;
    m_thread.join();
}

bool FocusKeeper::gaveUpOn(quint32 window) const
{
    const std::lock_guard lock(m_mutex);
    return m_gaveUpOn.contains(window);
}

void FocusKeeper::watch(QList<quint32> known, quint32 keeper)
{
    const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owned(xcb_connect(nullptr, nullptr));
    xcb_connection_t *c = owned.get();
    if (xcb_connection_has_error(c)) {
        m_stop = true;
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const xcb_atom_t atom = internAtom(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t requestExtents = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    // The window manager handles requests in the order the server passes them on: asked right
    // after a hand-back, the frame extents of a window of ours come once it has carried that out.
    // The active window property says so only later (it follows the focus event), and may still
    // name the refused window then.
    const xcb_window_t marker = xcb_generate_id(c);
    const uint32_t markerMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, marker, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &markerMask);
    // Property changes tell which window became active; activation requests are sent to the
    // root with the substructure masks, so a client selecting one of them hears each too.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the server applies the mask before anyone is told we watch.
    (void)activeWindow(c, root, atom);
    m_watching = true;

    // Windows asked for as the user asks after their last refusal went out: let through from
    // then on.
    QList<quint32> letThrough;
    // Which refused window's asks count yet: none before its hand-back's round trip, as one sent
    // earlier may reach the window manager ahead of the hand-back.
    QList<quint32> asksCount;
    int handBacksSent = 0;
    int handBacksDone = 0;
    bool changed = false;
    const auto publish = [&] {
        const std::lock_guard lock(m_mutex);
        m_gaveUpOn = handBacksDone == handBacksSent ? letThrough : QList<quint32>();
    };
    const auto read = [&](xcb_generic_event_t *(*next)(xcb_connection_t *)) {
        while (const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{next(c),
                                                                                      &std::free}) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto *notify =
                    reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
                if (notify->window == root && notify->atom == atom)
                    changed = true;
                if (notify->window == marker && notify->atom == extents &&
                    notify->state == XCB_PROPERTY_NEW_VALUE && handBacksDone < handBacksSent) {
                    ++handBacksDone;
                    ++m_handBacks;
                    // The refused window may have looked active until now.
                    changed = true;
                }
            }
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message =
                    reinterpret_cast<const xcb_client_message_event_t *>(event.get());
                if (message->type == atom && message->data.data32[0] == SourceIndicationPager &&
                    asksCount.contains(message->window) && !letThrough.contains(message->window))
                    letThrough.append(message->window);
            }
        }
    };
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!m_stop && !xcb_connection_has_error(c)) {
        read(xcb_poll_for_event);
        if (std::exchange(changed, false) && handBacksDone == handBacksSent) {
            const std::optional<quint32> active = activeWindow(c, root, atom);
            read(xcb_poll_for_queued_event);
            if (active && *active != XCB_WINDOW_NONE && *active != keeper &&
                !known.contains(*active) && !letThrough.contains(*active)) {
                asksCount.removeAll(*active);
                sendToWindowManager(c, root, clientMessage(keeper, atom, {SourceIndicationPager}));
                sendToWindowManager(c, root, clientMessage(marker, requestExtents, {}));
                ++handBacksSent;
                // What reaches us before this round trip's answer may have been sent before
                // the hand-back; what comes after was sent after it.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                read(xcb_poll_for_queued_event);
                asksCount.append(*active);
            }
        }
        publish();
        fd.revents = 0;
        (void)::poll(&fd, 1, 20);
    }
    xcb_destroy_window(c, marker);
}

} // namespace sw::test
