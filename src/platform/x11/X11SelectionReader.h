#pragma once

#include "platform/x11/Xcb.h"

#include <QByteArray>

#include <chrono>
#include <functional>

namespace sw {

// Fetches one target of a selection into a property of our own window, following the ICCCM
// conversion protocol, INCR transfers included. It never waits on its own: the loop that owns the
// connection hands it the events for our window, so that loop can stop it at any moment (a new
// owner, shutdown). Used only on the thread that owns the connection.
class X11SelectionReader
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Status {
        Ok,
        Refused,     // the owner answered without data
        TimedOut,    // no answer, or a transfer that stalled, before its deadline
        TooLarge,    // more than the cap: nothing is kept
        OwnerGone,   // the owner left the selection while we waited
        Interrupted, // the caller must stop reading (new owner, shutdown)
        Failed,      // the X server gave no usable reply
    };

    struct Result
    {
        Status status = Status::Failed;
        QByteArray bytes;
        // TooLarge: the size announced or seen so far, at least the cap plus one.
        qint64 size = 0;
    };

    struct Limits
    {
        qsizetype maxBytes = 0;
        Clock::time_point answerDeadline;   // the owner's first answer
        Clock::duration chunkTimeout{};     // between two INCR chunks
        Clock::time_point transferDeadline; // the end of an INCR transfer
    };

    using Event = XcbReply<xcb_generic_event_t>;
    // Returns the next event for our window; null when the wait ends early, with the reason
    // (TimedOut, OwnerGone or Interrupted) in *why.
    using WaitForEvent = std::function<Event(Clock::time_point deadline, Status *why)>;

    X11SelectionReader(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t selection,
                       xcb_atom_t incr, WaitForEvent wait);

    Result read(xcb_atom_t target, xcb_atom_t property, const Limits &limits);

private:
    Status waitForAnswer(xcb_atom_t target, xcb_atom_t property, Clock::time_point deadline);
    Result readIncr(xcb_atom_t property, quint32 sizeHint, const Limits &limits);

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_selection;
    xcb_atom_t m_incr;
    WaitForEvent m_wait;
};

} // namespace sw
