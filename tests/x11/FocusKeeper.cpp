#include "x11/FocusKeeper.h"

#include "platform/x11/Xcb.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>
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

void FocusKeeper::watch(QList<quint32> known, quint32 keeper)
{
    const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owned(xcb_connect(nullptr, nullptr));
    xcb_connection_t *c = owned.get();
    if (xcb_connection_has_error(c)) {
        m_stop = true;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t atom = internAtom(c, "_NET_ACTIVE_WINDOW");
    // Property changes tell which window became active; activation requests are sent to the
    // root with the substructure masks, so a client selecting one of them hears each too.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the server applies the mask before anyone is told we watch.
    (void)activeWindow(c, root, atom);
    m_watching = true;

    QList<quint32> askedForByTheUser;
    bool changed = false;
    // A hand-back sent but not yet seen carried out, the window it refused, and whether that
    // window was asked for as the user asks after the hand-back (the window manager then carried
    // out the hand-back first: it handles requests in the order the server passes them on).
    bool handingBack = false;
    quint32 refused = XCB_WINDOW_NONE;
    bool askedForAgain = false;
    // Reads what has come in: the active window changed, or someone asked for a window as the
    // user asks.
    const auto read = [&](xcb_generic_event_t *(*next)(xcb_connection_t *)) {
        while (const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{next(c),
                                                                                      &std::free}) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->atom == atom)
                changed = true;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message =
                    reinterpret_cast<const xcb_client_message_event_t *>(event.get());
                if (message->type == atom && message->data.data32[0] == SourceIndicationPager) {
                    askedForByTheUser.append(message->window);
                    askedForAgain = askedForAgain || message->window == refused;
                }
            }
        }
    };
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!m_stop && !xcb_connection_has_error(c)) {
        read(xcb_poll_for_event);
        if (std::exchange(changed, false)) {
            const std::optional<quint32> active = activeWindow(c, root, atom);
            // A request the window manager carried out before that answer came in ahead of it:
            // without it, a window asked for as the user asks was taken for one it was refused.
            read(xcb_poll_for_queued_event);
            // Counted once carried out: until then the refused window may still look active.
            if (handingBack && (active == keeper || (askedForAgain && active == refused))) {
                handingBack = false;
                ++m_handBacks;
            }
            if (active && *active != XCB_WINDOW_NONE && *active != keeper &&
                !known.contains(*active) && !askedForByTheUser.contains(*active)) {
                xcb_client_message_event_t message;
                std::memset(&message, 0, sizeof message);
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = keeper;
                message.type = atom;
                message.data.data32[0] = SourceIndicationPager;
                xcb_send_event(c, 0, root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char *>(&message));
                // What reaches us before this round trip's answer may have been sent before
                // the hand-back; what comes after was sent after it.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                read(xcb_poll_for_queued_event);
                handingBack = true;
                refused = *active;
                askedForAgain = false;
            }
        }
        fd.revents = 0;
        (void)::poll(&fd, 1, 20);
    }
}

} // namespace sw::test
