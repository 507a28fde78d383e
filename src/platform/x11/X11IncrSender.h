#pragma once

#include "platform/Scheduler.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <chrono>

namespace sw {

// Hands content too large for one property to other programs piece by piece (ICCCM INCR), on
// Qt's connection: the property first gets type INCR and a lower bound of the size, then each
// time the requestor deletes it, the next chunk, and at last an empty one. Each transfer keeps
// its own copy of the bytes, so whatever the clipboard holds meanwhile, the requestor gets what
// its request was given. A transfer whose requestor stops taking chunks (or goes away) is given
// up after `stallTimeout` without progress; its window is never left selected. Several
// transfers run at once; a new one into the same window and property replaces the earlier.
// Each transfer is under way for X11SelectionRequestFilter's watchers from its announcement until
// its last chunk was taken or it was given up: only then has the requestor read the content.
// Main thread only.
class X11IncrSender : public QAbstractNativeEventFilter
{
public:
    static constexpr std::chrono::milliseconds DefaultStallTimeout{5000};

    X11IncrSender(xcb_connection_t *connection, Scheduler &scheduler, qsizetype chunkBytes,
                  std::chrono::milliseconds stallTimeout = DefaultStallTimeout);
    ~X11IncrSender() override;
    X11IncrSender(const X11IncrSender &) = delete;
    X11IncrSender &operator=(const X11IncrSender &) = delete;

    // Announces the transfer in the property; the caller then sends the SelectionNotify that
    // names it. False when the server lacks the INCR atom (the answer is then a refusal).
    bool begin(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, QByteArray bytes);

    // Ends a transfer into this window and property, if any: the requestor asked anew there.
    void forget(xcb_window_t requestor, xcb_atom_t property);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Transfer
    {
        quint64 id = 0;
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        QByteArray bytes;
        qsizetype offset = 0;
        TaskHandle stall;
    };

    void sendNextChunk(qsizetype index);
    void restartStallTimer(Transfer &transfer);
    void giveUp(quint64 id);
    // `told`: the transfer ended (taken or given up), not replaced by a new request.
    void finish(qsizetype index, bool told);
    void updateInstalled();

    xcb_connection_t *const m_connection;
    Scheduler &m_scheduler;
    const qsizetype m_chunkBytes;
    const std::chrono::milliseconds m_stallTimeout;
    xcb_atom_t m_incr = XCB_NONE;
    QList<Transfer> m_transfers;
    quint64 m_nextId = 1;
    bool m_installed = false;
};

} // namespace sw
