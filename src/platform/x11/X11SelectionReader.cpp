/*
 * Converts one selection target into a property and returns its bytes, capped by the caller's
 * limits. read() sends the request, waitForAnswer() picks the matching notification out of the
 * events that m_wait supplies, and the property then holds either the whole value or an INCR
 * marker that leads on to readIncr(). Events that do not match are consumed and dropped. The
 * window must have property change events selected, or the chunks of an INCR transfer go
 * unnoticed.
 */
#include "platform/x11/X11SelectionReader.h"

#include <algorithm>
#include <cstring>

namespace sw {
namespace {

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

// Reads at most maxBytes + 1 bytes, so that a longer value shows as remaining bytes.
PropertyReply getProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                          bool remove, qsizetype maxBytes)
{
    // The length is in units of 4 bytes, so a little more than the cap can arrive. With a cap of
    // 10, 3 units are read: a value of 11 bytes comes whole and only its length gives it away, one
    // of 13 leaves 1 byte remaining. Callers therefore test both.
    const auto longs = static_cast<uint32_t>(maxBytes / 4 + 1);
    const auto cookie =
        xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
    return PropertyReply(xcb_get_property_reply(c, cookie, nullptr));
}

} // namespace

X11SelectionReader::X11SelectionReader(xcb_connection_t *connection, xcb_window_t window,
                                       xcb_atom_t selection, xcb_atom_t incr, WaitForEvent wait)
    : m_connection(connection)
    , m_window(window)
    , m_selection(selection)
    , m_incr(incr)
    , m_wait(std::move(wait))
{
}

X11SelectionReader::Result X11SelectionReader::read(xcb_atom_t target, xcb_atom_t property,
                                                    const Limits &limits)
{
    // Clears what an earlier read may have left, so that it is not taken for this answer.
    xcb_delete_property(m_connection, m_window, property);
    xcb_convert_selection(m_connection, m_window, m_selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);

    const Status answer = waitForAnswer(target, property, limits.answerDeadline);
    if (answer != Status::Ok)
        return {answer, {}};

    // Read without deleting: for INCR the deletion is the signal that starts the chunks, and
    // readIncr() first checks the announced size.
    PropertyReply reply = getProperty(m_connection, m_window, property, false, limits.maxBytes);
    if (!reply)
        return {Status::Failed, {}};
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->type == m_incr) {
        quint32 hint = 0;
        if (length >= 4)
            std::memcpy(&hint, xcb_get_property_value(reply.get()), 4);
        return readIncr(property, hint, limits);
    }
    xcb_delete_property(m_connection, m_window, property);
    xcb_flush(m_connection);
    if (reply->bytes_after > 0 || length > limits.maxBytes)
        return {Status::TooLarge, {}, qint64(length) + reply->bytes_after};
    return {Status::Ok,
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length)};
}

X11SelectionReader::Status X11SelectionReader::waitForAnswer(xcb_atom_t target, xcb_atom_t property,
                                                             Clock::time_point deadline)
{
    // The deadline is a fixed point in time, so skipped events do not extend it.
    for (;;) {
        Status why = Status::Failed;
        Event event = m_wait(deadline, &why);
        if (!event)
            return why;
        // The top bit marks events sent by another client, as a selection owner's answer is: 159 &
        // 0x7f gives 31, XCB_SELECTION_NOTIFY.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event.get());
        if (notify->requestor != m_window || notify->selection != m_selection ||
            notify->target != target)
            continue;
        // Tested before the property comparison, which a refusal would fail, leaving us to wait
        // for the deadline.
        if (notify->property == XCB_NONE)
            return Status::Refused;
        // An answer on another property belongs to an earlier, abandoned request.
        if (notify->property == property)
            return Status::Ok;
    }
}

// INCR: the owner announces a lower bound of the size, we delete the property to ask for each
// chunk, and an empty chunk ends the transfer.
X11SelectionReader::Result X11SelectionReader::readIncr(xcb_atom_t property, quint32 sizeHint,
                                                        const Limits &limits)
{
    // Checked before the reserve, so an announced size above the cap allocates nothing.
    if (qsizetype(sizeHint) > limits.maxBytes)
        return {Status::TooLarge, {}, qint64(sizeHint)};
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeHint));
    xcb_delete_property(m_connection, m_window, property);
    xcb_flush(m_connection);
    for (;;) {
        // Each pass restarts the chunk timeout, also after an unrelated event; transferDeadline
        // bounds the whole.
        const auto deadline = std::min(Clock::now() + limits.chunkTimeout, limits.transferDeadline);
        Status why = Status::Failed;
        Event event = m_wait(deadline, &why);
        if (!event)
            return {why, {}};
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event.get());
        if (notify->window != m_window || notify->atom != property ||
            notify->state != XCB_PROPERTY_NEW_VALUE)
            continue;
        // Deleting while reading asks the owner for the next chunk.
        PropertyReply reply =
            getProperty(m_connection, m_window, property, true, limits.maxBytes - bytes.size());
        if (!reply)
            return {Status::Failed, {}};
        const int length = xcb_get_property_value_length(reply.get());
        // With the cap exactly reached, the request still covers 4 bytes: an empty chunk then ends
        // the transfer well, while a single further byte gives TooLarge.
        if (reply->bytes_after > 0 || bytes.size() + length > limits.maxBytes)
            return {Status::TooLarge, {}, bytes.size() + length + qint64(reply->bytes_after)};
        if (length == 0)
            return {Status::Ok, bytes};
        bytes.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }
}

} // namespace sw
