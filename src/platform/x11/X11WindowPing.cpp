/*
 * Sends _NET_WM_PING messages over an xcb connection of its own and matches the answers to
 * callbacks. ping() opens the connection on demand, checks that the window lists the protocol,
 * files the callback under a fresh number and sends that number along. readEvents(), run by the
 * socket notifier or queued by ping(), uses the number and window in an answer to find that
 * callback again. Both work on m_waiting without a lock, so they must stay on one thread.
 */
#include "platform/x11/X11WindowPing.h"

#include "platform/x11/Xcb.h"

#include <QSocketNotifier>

namespace sw {
namespace {

// Pings kept waiting for an answer: a program that never answers does not make the list grow.
constexpr quint32 MaxPingsWaiting = 32;

} // namespace

X11WindowPing::X11WindowPing(QObject *parent)
    : QObject(parent)
{
}

X11WindowPing::~X11WindowPing()
{
    // Goes before the disconnect, which closes the descriptor the notifier watches; left to
    // ~QObject it would be deleted only afterwards.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11WindowPing::open()
{
    // Connecting is tried once: after a failure, later pings are answered with false without
    // another attempt.
    if (m_triedToOpen)
        return m_connection != nullptr;
    m_triedToOpen = true;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object too must be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QList<xcb_atom_t> atoms = internAtoms(c, {"WM_PROTOCOLS", "_NET_WM_PING"});
    m_protocols = atoms.at(0);
    m_ping = atoms.at(1);
    // Answers go to the root window for whoever watches it (Qt) or its children (GTK).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The server keeps an event mask per client, so this one leaves Qt's own selection on the root
    // window as it is.
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowPing::readEvents);
    return true;
}

void X11WindowPing::ping(xcb_window_t window, QObject *context, std::function<void(bool)> answered)
{
    // open() has to be tested first, since it fills in m_protocols.
    if (!open() || window == XCB_WINDOW_NONE || m_protocols == XCB_ATOM_NONE) {
        answered(false);
        return;
    }
    xcb_connection_t *c = m_connection;
    const XcbReply<xcb_get_property_reply_t> protocols(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, m_protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    bool takesPing = false;
    if (protocols && protocols->type == XCB_ATOM_ATOM && protocols->format == 32) {
        const auto *atoms =
            static_cast<const xcb_atom_t *>(xcb_get_property_value(protocols.get()));
        const int count = xcb_get_property_value_length(protocols.get()) / 4;
        for (int i = 0; i < count && !takesPing; ++i)
            takesPing = atoms[i] == m_ping;
    }
    if (!takesPing) {
        answered(false);
        return;
    }
    const quint32 id = m_nextId++;
    // Numbers are consecutive, so ping 40 drops ping 8 and at most 32 stay; a dropped callback
    // never runs. For the first pings the subtraction wraps (1 - 32 gives 4294967265) and finds
    // nothing to remove.
    m_waiting.remove(id - MaxPingsWaiting);
    m_waiting.insert(id, Waiting{window, context, std::move(answered)});
    // Where the window manager puts a time, our number: the answer carries it back.
    const xcb_client_message_event_t event =
        clientMessage(window, m_protocols, {m_ping, id, window});
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    // The reply above may have read events off the socket, unseen by the notifier.
    QMetaObject::invokeMethod(this, &X11WindowPing::readEvents, Qt::QueuedConnection);
}

void X11WindowPing::readEvents()
{
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        const XcbReply<xcb_generic_event_t> event(raw);
        // The top bit marks events sent by another client, as these answers are, so it is masked
        // off.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(raw);
        if (message->type != m_protocols || message->format != 32 ||
            message->data.data32[0] != m_ping)
            continue;
        const auto waiting = m_waiting.find(message->data.data32[1]);
        // Pings of other clients are answered to the root window too; number and window must both
        // match one of ours.
        if (waiting == m_waiting.end() || waiting->window != message->data.data32[2])
            continue;
        // Moved out and erased before the call, because the callback may call ping() and change
        // the table under the iterator.
        const Waiting answered = std::move(*waiting);
        m_waiting.erase(waiting);
        if (answered.context)
            answered.answered(true);
    }
}

} // namespace sw
