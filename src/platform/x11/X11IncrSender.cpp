#include "platform/x11/X11IncrSender.h"

#include "platform/Log.h"
#include "platform/x11/X11SelectionRequestFilter.h"
#include "platform/x11/Xcb.h"

#include <QCoreApplication>

#include <algorithm>

namespace sw {

X11IncrSender::X11IncrSender(xcb_connection_t *connection, Scheduler &scheduler,
                             qsizetype chunkBytes, std::chrono::milliseconds stallTimeout)
    : m_connection(connection)
    , m_scheduler(scheduler)
    , m_chunkBytes(std::max<qsizetype>(chunkBytes, 1))
    , m_stallTimeout(stallTimeout)
{
    m_incr = internAtom(m_connection, "INCR");
}

X11IncrSender::~X11IncrSender()
{
    while (!m_transfers.isEmpty())
        finish(m_transfers.size() - 1, true);
    xcb_flush(m_connection);
}

bool X11IncrSender::begin(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                          QByteArray bytes)
{
    if (m_incr == XCB_NONE)
        return false;
    forget(requestor, property);
    // Selected before the property is written, so its deletion cannot come unseen (another
    // transfer to the same window selected the same). A window gone meanwhile gives errors,
    // which are dropped; the stall timer then ends the transfer.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_discard_reply(m_connection, xcb_change_window_attributes_checked(m_connection, requestor,
                                                                         XCB_CW_EVENT_MASK, &mask)
                                        .sequence);
    // The size as a lower bound, as ICCCM asks; the type is INCR itself.
    const uint32_t size = uint32_t(std::min<qsizetype>(bytes.size(), UINT32_MAX));
    xcb_discard_reply(m_connection,
                      xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, requestor,
                                                  property, m_incr, 32, 1, &size)
                          .sequence);
    Transfer transfer;
    transfer.id = m_nextId++;
    transfer.requestor = requestor;
    transfer.property = property;
    transfer.type = type;
    transfer.bytes = std::move(bytes);
    m_transfers.append(std::move(transfer));
    restartStallTimer(m_transfers.last());
    X11SelectionRequestFilter::instance().transferStarted(requestor, property);
    updateInstalled();
    return true;
}

bool X11IncrSender::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    for (qsizetype i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers[i].requestor != notify->window || m_transfers[i].property != notify->atom)
            continue;
        // Our own writes come back as new values; the requestor's deletion asks for more.
        if (notify->state == XCB_PROPERTY_DELETE)
            sendNextChunk(i);
        return true;
    }
    return false;
}

void X11IncrSender::sendNextChunk(qsizetype index)
{
    Transfer &transfer = m_transfers[index];
    const qsizetype length = std::min(m_chunkBytes, transfer.bytes.size() - transfer.offset);
    // The window may be gone by now: the error is dropped, and the stall timer ends the transfer.
    const xcb_void_cookie_t cookie = xcb_change_property_checked(
        m_connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type,
        8, uint32_t(length), transfer.bytes.constData() + transfer.offset);
    xcb_discard_reply(m_connection, cookie.sequence);
    transfer.offset += length;
    // The empty chunk ends the transfer: the requestor needs nothing more from us.
    if (length == 0) {
        finish(index, true);
        xcb_flush(m_connection);
        return;
    }
    restartStallTimer(transfer);
    xcb_flush(m_connection);
}

void X11IncrSender::restartStallTimer(Transfer &transfer)
{
    transfer.stall.cancel();
    transfer.stall =
        m_scheduler.after(std::chrono::duration_cast<Scheduler::Duration>(m_stallTimeout),
                          [this, id = transfer.id] { giveUp(id); });
}

void X11IncrSender::giveUp(quint64 id)
{
    const auto found = std::find_if(m_transfers.cbegin(), m_transfers.cend(),
                                    [id](const Transfer &t) { return t.id == id; });
    if (found == m_transfers.cend())
        return;
    logLine(QStringLiteral("[X11IncrSender] A program stopped taking a paste after %1 of %2 "
                           "bytes; the transfer was given up")
                .arg(found->offset)
                .arg(found->bytes.size()));
    finish(found - m_transfers.cbegin(), true);
    xcb_flush(m_connection);
}

void X11IncrSender::forget(xcb_window_t requestor, xcb_atom_t property)
{
    for (qsizetype i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers[i].requestor == requestor && m_transfers[i].property == property) {
            finish(i, false);
            return;
        }
    }
}

void X11IncrSender::finish(qsizetype index, bool told)
{
    Transfer transfer = m_transfers.takeAt(index);
    transfer.stall.cancel();
    const bool windowStillUsed =
        std::any_of(m_transfers.cbegin(), m_transfers.cend(),
                    [&](const Transfer &t) { return t.requestor == transfer.requestor; });
    if (!windowStillUsed) {
        // The window may be gone: its error is dropped.
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(
            m_connection, transfer.requestor, XCB_CW_EVENT_MASK, &none);
        xcb_discard_reply(m_connection, cookie.sequence);
    }
    updateInstalled();
    X11SelectionRequestFilter::instance().transferEnded(transfer.requestor, transfer.property,
                                                        told);
}

void X11IncrSender::updateInstalled()
{
    const bool wanted = !m_transfers.isEmpty();
    auto *app = QCoreApplication::instance();
    if (wanted == m_installed || !app)
        return;
    m_installed = wanted;
    if (wanted)
        app->installNativeEventFilter(this);
    else
        app->removeNativeEventFilter(this);
}

} // namespace sw
